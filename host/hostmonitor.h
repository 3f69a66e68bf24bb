#ifndef HOSTMONITOR_H
#define HOSTMONITOR_H

#include "host/databasecolumnstructure.h"

#include <QList>
#include <QString>
#include <functional>

// What the host saw its plugins do in this process: the schemas declared,
// every lock and unlock, every log line. The window through which tests and
// the command-line host watch a plugin; not part of the host's plugin API.
class HostMonitor
{
public:
    enum Level { Debug, Info, Warning, Error };

    struct LogLine {
        Level level;
        QString text;
    };
    struct LockEvent {
        bool locked; // false: an unlock
        QString name;
    };
    struct Schema {
        QString name;
        unsigned int type;
        QList<DatabaseColumnStructure> pluginColumns;
        QList<DatabaseColumnStructure> itemColumns;
        QList<DatabaseColumnStructure> deviceColumns;
        QList<DatabaseColumnStructure> fileColumns;
        bool hasEvents;
        bool hasFiles;
        bool hasDevices;
        unsigned int pollSeconds;
    };

    // The newest entries only: a long-running host keeps no history without bound.
    static const int MaxRecords = 4096;

    static QList<LogLine> logLines();
    static QList<LockEvent> lockEvents();
    static QList<Schema> schemas();
    // Lines of that name currently locked, as counted by lock and unlock calls.
    static int heldLocks(QString name);
    static void clear();
    // Off: nothing is kept (the sinks still see every event).
    static void setRecording(bool on);

    // Called for every log line, and before every unlock takes effect.
    static void setLogSink(std::function<void(Level, const QString &)> sink);
    static void setUnlockHook(std::function<void(const QString &)> hook);

    // Used by the host's services.
    static void recordLog(Level level, const QString &text);
    static void recordLock(bool locked, const QString &name);
    static void recordSchema(const Schema &schema);
    static void notifyUnlock(const QString &name);
};

#endif // HOSTMONITOR_H
