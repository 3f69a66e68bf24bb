#include "host/plugininterface.h"

#include "host/hostmonitor.h"

#include <QDir>
#include <QSet>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

// The lines in use, process-wide: every plugin instance shares the machine's ports.
struct PeripheralLocks {
    std::mutex mutex;
    std::condition_variable released;
    QSet<QString> held;
};

PeripheralLocks &peripheralLocks()
{
    static PeripheralLocks instance;
    return instance;
}

} // namespace

PluginInterface::PluginInterface() = default;

PluginInterface::~PluginInterface() = default;

void PluginInterface::initPlugin(QString name, unsigned int type, QList<DatabaseColumnStructure> pluginColumns,
                                 QList<DatabaseColumnStructure> itemColumns,
                                 QList<DatabaseColumnStructure> deviceColumns,
                                 QList<DatabaseColumnStructure> fileColumns, bool hasEvents, bool hasFiles,
                                 bool hasDevices, unsigned int pollSeconds)
{
    HostMonitor::recordSchema({name, type, pluginColumns, itemColumns, deviceColumns, fileColumns, hasEvents,
                               hasFiles, hasDevices, pollSeconds});
}

QList<DatabaseColumnStructure> PluginInterface::createTableStructure(QString name,
                                                                     DatabaseColumnStructure::DataType type,
                                                                     int number)
{
    return {DatabaseColumnStructure(name, type, number, QString(), QString())};
}

void PluginInterface::addPeripheralsToStructure(bool serialOnly, DatabaseColumnStructure *column)
{
    Q_UNUSED(serialOnly);
    const QStringList lines =
        QDir("/dev").entryList({"ttyUSB*", "ttyACM*", "ttyAMA*"}, QDir::System | QDir::Files, QDir::Name);
    for (const QString &line : lines)
        column->insertSelectionValues(line, line);
}

bool PluginInterface::lockPeripheral(QString name, int timeoutMs)
{
    PeripheralLocks &locks = peripheralLocks();
    std::unique_lock<std::mutex> lock(locks.mutex);
    const auto isFree = [&locks, &name] { return !locks.held.contains(name); };
    if (timeoutMs < 0)
        locks.released.wait(lock, isFree);
    else if (!locks.released.wait_for(lock, std::chrono::milliseconds(timeoutMs), isFree))
        return false;
    locks.held.insert(name);
    HostMonitor::recordLock(true, name);
    return true;
}

void PluginInterface::unlockPeripheral(QString name)
{
    HostMonitor::notifyUnlock(name);
    PeripheralLocks &locks = peripheralLocks();
    std::lock_guard<std::mutex> lock(locks.mutex);
    locks.held.remove(name);
    HostMonitor::recordLock(false, name);
    locks.released.notify_all();
}

void PluginInterface::logDebug(QString text)
{
    HostMonitor::recordLog(HostMonitor::Debug, text);
}

void PluginInterface::logInfo(QString text)
{
    HostMonitor::recordLog(HostMonitor::Info, text);
}

void PluginInterface::logWarning(QString text)
{
    HostMonitor::recordLog(HostMonitor::Warning, text);
}

void PluginInterface::logError(QString text)
{
    HostMonitor::recordLog(HostMonitor::Error, text);
}
