#ifndef PLUGINCLIENT_H
#define PLUGINCLIENT_H

#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "plugin/lineregistry.h"
#include "serial/transporttap.h"

#include <QByteArray>
#include <QList>
#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <functional>
#include <mutex>

// The driver as the host sees it: a file that is loaded, checked by its
// metadata, cast to the host's interface and initialised, then handed one
// record per read or write call. Its log comes in through the host's
// monitor, for as long as the client lives.
class PluginClient
{
public:
    PluginClient();
    ~PluginClient();
    PluginClient(const PluginClient &) = delete;
    PluginClient &operator=(const PluginClient &) = delete;

    // Where the program looks when no path is given, in order.
    static QStringList defaultPaths();

    // Empty on success, else why there is no usable Host Link plugin. An
    // empty path means the first of the default paths that exists.
    QString load(const QString &path);

    int readData(LogList *list);
    int writeData(LogList *list);
    // What the plugin counted on each line and unit it served; empty from a
    // plugin without that interface.
    QList<LineRegistry::UnitCounters> lineStatistics();
    // Has the plugin tell tap what each line it opens moves; null for none.
    // Empty on success, else why the plugin's lines cannot be tapped.
    QString setLineTap(TransportTap *tap);

    // Each of the plugin's log lines also goes to printer (--verbose).
    void printLog(std::function<void(const QString &)> printer);
    // On, the frames that the plugin drops as the answer to nothing it
    // waits for, late answers among them, are kept until taken; off (at
    // first), none are, so that a long watch keeps nothing.
    void keepDiscardedFrames(bool on);
    QList<QByteArray> takeDiscardedFrames();

private:
    QString check(const QString &path);
    void log(const QString &text);

    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
    std::mutex logged; // the plugin may log from a thread of its own
    std::function<void(const QString &)> printer;
    bool keepDiscarded = false;
    QList<QByteArray> discarded;
};

#endif // PLUGINCLIENT_H
