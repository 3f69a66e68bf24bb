#ifndef DEVICECALL_H
#define DEVICECALL_H

#include "host/hostrecords.h"
#include "tools/hostlink/callresult.h"
#include "tools/hostlink/itemargument.h"
#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/pluginclient.h"

#include <QList>
#include <QString>

#include <functional>

class StopSignals;

// A read or write of the items as the host makes it. With blocks, as the
// program plans by default, spans and runs need their items in one call, so
// all items go in one call and a stop waits for it. With a block setting of
// 1 each item has a call of its own: the plugin serves a call's items to the
// end and offers no way to stop it, so one item per call bounds the wait for
// a stop to one exchange. The plugin opens and sets up the line for every
// call anyway, so the price is that set-up once per item, nothing next to an
// exchange at serial speed.
// Every call gets fresh records: the plugin never clears an error text, so a
// record used twice would still show the last call's failure.
class DeviceCall
{
public:
    // The plugin is given port; results name the settings' port, else port.
    DeviceCall(const LineSettings &settings, const QString &port, const QList<ItemArgument> &items);

    // Told before each plugin call how many items are done.
    using Progress = std::function<void(int done)>;

    // With stops, a stop asked for before a plugin call ends the read or
    // write there; the items not reached stay Unknown. A device failure ends
    // it the same way, since the line will not serve the next item either.
    CallResult read(PluginClient &plugin, StopSignals *stops = nullptr, const Progress &progress = {}) const;
    CallResult write(PluginClient &plugin, StopSignals *stops = nullptr, const Progress &progress = {}) const;
    // Whether all items go to the plugin in one call.
    bool inOneCall(bool write) const;

private:
    CallResult call(PluginClient &plugin, bool write, StopSignals *stops, const Progress &progress) const;
    LogList records(int first, int count, bool withValue) const;
    CallResult::Item itemOf(int index, const LogList &list, int place, bool written) const;

    LineSettings settings;
    QString port;
    QList<ItemArgument> items;
};

#endif // DEVICECALL_H
