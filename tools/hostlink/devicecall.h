#ifndef DEVICECALL_H
#define DEVICECALL_H

#include "host/hostrecords.h"
#include "tools/hostlink/callresult.h"
#include "tools/hostlink/itemargument.h"
#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/pluginclient.h"

#include <QList>
#include <QString>

// One read or write call as the host makes it. Every call gets fresh
// records: the plugin never clears an error text, so a record used twice
// would still show the last call's failure.
class DeviceCall
{
public:
    DeviceCall(const LineSettings &settings, const QString &port, const QList<ItemArgument> &items);

    CallResult read(PluginClient &plugin) const;
    CallResult write(PluginClient &plugin) const;

private:
    LogList records(bool withValues) const;
    CallResult resultOf(const LogList &list, bool written) const;

    LineSettings settings;
    QString port;
    QList<ItemArgument> items;
};

#endif // DEVICECALL_H
