#ifndef HOSTLINK_H
#define HOSTLINK_H

#include "host/plugininterface.h"
#include "host/vemointerface.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"

#include <QObject>

// The Host Link driver as the host loads it. Each read or write call locks
// the device's serial line, opens it, serves the items one by one, and
// releases the line again; nothing of a call outlives it.
class Hostlink : public QObject, public VemoInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VemoInterface_iid)
    Q_INTERFACES(VemoInterface)

public:
    Hostlink();
    ~Hostlink() override;

    int init() override;
    int readData(LogList *list) override;
    int getEventData(LogList *list) override;
    int logCallback(LogList *list) override;
    int writeData(LogList *list) override;
    int stopPlugin() override;

    PosixSerial makeSerialConnection(LogList list);

    void writeLogDebug(QString text);
    void writeLogInfo(QString text);
    void writeLogWarning(QString text);
    void writeLogError(QString text);

private:
    enum class Exchange { WriteFailed, TimedOut, Answered };
    enum class Outcome { Next, StopTimeout, StopTimeoutReading };

    Exchange exchange(PosixSerial &serial, const QByteArray &frame, const char *sendingLine, QByteArray *answer,
                      QString *endCode);
    Outcome readItem(PosixSerial &serial, int unit, DataItem &item, QByteArray *command);
    Outcome writeBit(PosixSerial &serial, int unit, DataItem &item, QByteArray *buffer);
    Outcome writeWord(PosixSerial &serial, int unit, DataItem &item, QByteArray *buffer);
    int endCall(const QString &port, DeviceInstancePlugin &device, const QString &error, int result);
    void reportPlcRefusal(const PosixSerial &serial, const char *errorLine, const QString &address,
                          const QString &endCode, ItemInstancePlugin &item);
    void refuse(ItemInstancePlugin &item, int code);
    void logTimeout(int timeoutMs);

    PluginInterface pluginInterface;
    HostlinkManager manager;
};

#endif // HOSTLINK_H
