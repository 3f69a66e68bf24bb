#include "host/hostmonitor.h"

#include <mutex>

namespace {

// Standard mutexes, not Qt's: the thread sanitizer sees these even where
// Qt itself is not built for it.
struct Records {
    std::mutex mutex;
    bool recording = true;
    QList<HostMonitor::LogLine> logLines;
    QList<HostMonitor::LockEvent> lockEvents;
    QList<HostMonitor::Schema> schemas;
    std::function<void(HostMonitor::Level, const QString &)> logSink;
    std::function<void(const QString &)> unlockHook;
};

Records &records()
{
    static Records instance;
    return instance;
}

template<typename T>
void keep(QList<T> &list, const T &entry)
{
    if (list.size() >= HostMonitor::MaxRecords)
        list.removeFirst();
    list.append(entry);
}

} // namespace

QList<HostMonitor::LogLine> HostMonitor::logLines()
{
    std::lock_guard<std::mutex> lock(records().mutex);
    return records().logLines;
}

QList<HostMonitor::LockEvent> HostMonitor::lockEvents()
{
    std::lock_guard<std::mutex> lock(records().mutex);
    return records().lockEvents;
}

QList<HostMonitor::Schema> HostMonitor::schemas()
{
    std::lock_guard<std::mutex> lock(records().mutex);
    return records().schemas;
}

int HostMonitor::heldLocks(QString name)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    int held = 0;
    for (const LockEvent &event : records().lockEvents) {
        if (event.name == name)
            held += event.locked ? 1 : -1;
    }
    return held;
}

void HostMonitor::clear()
{
    std::lock_guard<std::mutex> lock(records().mutex);
    records().logLines.clear();
    records().lockEvents.clear();
    records().schemas.clear();
}

void HostMonitor::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    records().recording = on;
}

void HostMonitor::setLogSink(std::function<void(Level, const QString &)> sink)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    records().logSink = sink;
}

void HostMonitor::setUnlockHook(std::function<void(const QString &)> hook)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    records().unlockHook = hook;
}

void HostMonitor::recordLog(Level level, const QString &text)
{
    std::function<void(Level, const QString &)> sink;
    {
        std::lock_guard<std::mutex> lock(records().mutex);
        if (records().recording)
            keep(records().logLines, LogLine{level, text});
        sink = records().logSink;
    }
    if (sink)
        sink(level, text);
}

void HostMonitor::recordLock(bool locked, const QString &name)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    if (records().recording)
        keep(records().lockEvents, LockEvent{locked, name});
}

void HostMonitor::recordSchema(const Schema &schema)
{
    std::lock_guard<std::mutex> lock(records().mutex);
    if (records().recording)
        keep(records().schemas, schema);
}

void HostMonitor::notifyUnlock(const QString &name)
{
    std::function<void(const QString &)> hook;
    {
        std::lock_guard<std::mutex> lock(records().mutex);
        hook = records().unlockHook;
    }
    if (hook)
        hook(name);
}
