#ifndef HOSTLINK_H
#define HOSTLINK_H

#include "host/plugininterface.h"
#include "host/vemointerface.h"
#include "plugin/cyclecall.h"
#include "plugin/hostlinkline.h"
#include "plugin/lineregistry.h"
#include "plugin/linestatistics.h"
#include "plugin/linetap.h"
#include "plugin/transportfactory.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"
#include "serial/transport.h"

#include <QObject>

#include <atomic>
#include <memory>

// The Host Link driver as the host loads it. Each read or write call locks
// the device's serial line, opens it, serves the items one by one, and
// releases the line again; nothing of a call outlives it.
class Hostlink : public QObject, public VemoInterface, public LineStatisticsInterface, public LineTapInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VemoInterface_iid)
    Q_INTERFACES(VemoInterface LineStatisticsInterface LineTapInterface)

public:
    Hostlink();
    ~Hostlink() override;

    int init() override;
    int readData(LogList *list) override;
    int getEventData(LogList *list) override;
    int logCallback(LogList *list) override;
    int writeData(LogList *list) override;
    int stopPlugin() override;

    QList<LineRegistry::UnitCounters> lineStatistics() override;
    void setLineTap(TransportTap *tap) override;

    PosixSerial makeSerialConnection(LogList list);

    void writeLogDebug(QString text);
    void writeLogInfo(QString text);
    void writeLogWarning(QString text);
    void writeLogError(QString text);

private:
    using Outcome = CycleCall::Outcome;
    enum class Direction { Read, Write };

    int serveCall(LogList *list, Direction direction);
    std::unique_ptr<Transport> openLine(LogList &list, Direction direction, const TransportFactory::GoAhead &goAhead);
    bool skipBeforeConnecting(Transport &located, LogList &list, Direction direction, int *result);
    void countUnreached(Transport &transport, const LineRegistry::PortId &portId, DeviceInstancePlugin &device);
    int refuseLine(const Transport &transport, const QString &port, DeviceInstancePlugin &device,
                   Direction direction);
    static HostlinkLine::Settings lineSettings(DeviceInstancePlugin &device);
    int serveOnLine(Transport &transport, LineRegistry::PortState &port, LogList &list, Direction direction);
    int skipCall(CycleCall &call, LogList &list, Direction direction, const QString &why);
    int endCycle(CycleCall &call, DeviceInstancePlugin &device, Outcome outcome);
    HostlinkLine::Logs logs();

public:
    // The host's services, and the protocol that every call copies.
    PluginInterface pluginInterface;
    HostlinkManager manager;

private:
    LineRegistry lines;
    std::atomic<TransportTap *> tap{nullptr};
};

#endif // HOSTLINK_H
