#ifndef PLUGINCLIENT_H
#define PLUGINCLIENT_H

#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "plugin/lineregistry.h"

#include <QPluginLoader>
#include <QString>
#include <QStringList>

// The driver as the host sees it: a file that is loaded, checked by its
// metadata, cast to the host's interface and initialised, then handed one
// record per read or write call.
class PluginClient
{
public:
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

private:
    QString check(const QString &path);

    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
};

#endif // PLUGINCLIENT_H
