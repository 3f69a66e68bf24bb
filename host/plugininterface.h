#ifndef PLUGININTERFACE_H
#define PLUGININTERFACE_H

#include "host/databasecolumnstructure.h"

#include <QList>
#include <QString>

// The host's services to a plugin: schema registration, the per-line
// peripheral lock, and logging. Every instance talks to the same host.
class PluginInterface
{
public:
    PluginInterface();
    ~PluginInterface();

    void initPlugin(QString name, unsigned int type, QList<DatabaseColumnStructure> pluginColumns,
                    QList<DatabaseColumnStructure> itemColumns, QList<DatabaseColumnStructure> deviceColumns,
                    QList<DatabaseColumnStructure> fileColumns, bool hasEvents, bool hasFiles, bool hasDevices,
                    unsigned int pollSeconds);
    static QList<DatabaseColumnStructure> createTableStructure(QString name, DatabaseColumnStructure::DataType type,
                                                               int number);
    // Offers the machine's serial lines as the column's choices.
    void addPeripheralsToStructure(bool serialOnly, DatabaseColumnStructure *column);

    // Blocks until no other caller holds the line of that name (timeoutMs < 0:
    // for as long as it takes). Returns false when the time ran out.
    bool lockPeripheral(QString name, int timeoutMs);
    void unlockPeripheral(QString name);

    void logDebug(QString text);
    void logInfo(QString text);
    void logWarning(QString text);
    void logError(QString text);
};

#endif // PLUGININTERFACE_H
