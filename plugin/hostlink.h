#ifndef HOSTLINK_H
#define HOSTLINK_H

#include "host/plugininterface.h"
#include "host/vemointerface.h"
#include "plugin/hostlinkline.h"
#include "plugin/lineregistry.h"
#include "plugin/linestatistics.h"
#include "plugin/readplan.h"
#include "plugin/writeplan.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"
#include "serial/transport.h"

#include <QObject>

// The Host Link driver as the host loads it. Each read or write call locks
// the device's serial line, opens it, serves the items one by one, and
// releases the line again; nothing of a call outlives it.
class Hostlink : public QObject, public VemoInterface, public LineStatisticsInterface
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID VemoInterface_iid)
    Q_INTERFACES(VemoInterface LineStatisticsInterface)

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

    PosixSerial makeSerialConnection(LogList list);

    void writeLogDebug(QString text);
    void writeLogInfo(QString text);
    void writeLogWarning(QString text);
    void writeLogError(QString text);

private:
    // What one read or write call works with. The protocol state is the
    // call's own copy, so that calls for different lines can run on
    // different host threads at the same time.
    struct Call {
        Call(Hostlink &plugin, Transport &transport, const HostlinkManager &manager,
             LineRegistry::PortState &port, const HostlinkLine::Settings &settings);
        Transport &transport;
        HostlinkManager protocol;
        HostlinkLine line;
        int unit;
        int timeoutMs;
        int sendDelayMs;
        int rtsDelaysMs = 0; // before and after each frame, in RS-485 mode
    };
    using Exchange = HostlinkLine::Exchange;
    enum class Outcome { Next, StopTimeout, StopTimeoutReading };
    enum class Direction { Read, Write };

    int serveCall(LogList *list, Direction direction);
    int skipCall(Call &call, LogList &list, Direction direction, const QString &why);
    Outcome readItems(Call &call, LogList &list);
    Outcome writeItems(Call &call, LogList &list);
    WritePlan planWrites(Call &call, QList<DataItem> &items, int blockWords, QVector<QByteArray> *words);
    void logWriting(Call &call, DataItem &item);
    Outcome writeRun(Call &call, QList<DataItem> &items, const WritePlan::Run &run, const QVector<QByteArray> &words,
                     QByteArray *buffer);
    Outcome writeBlock(Call &call, QList<DataItem> &items, const WritePlan::Run &run,
                       const QVector<QByteArray> &words, QByteArray *buffer);
    Outcome writeBits(Call &call, QList<DataItem> &items, const QVector<int> &places, QByteArray *buffer);
    Outcome writeBitsOnce(Call &call, QList<DataItem> &items, const QVector<int> &places, bool mayRetry,
                          QByteArray *buffer, bool *retry);
    Outcome readEach(Call &call, QList<DataItem> &items);
    Outcome readInSpans(Call &call, QList<DataItem> &items, int blockWords);
    static int newReadChars(Call &call);
    Outcome readSpan(Call &call, QList<DataItem> &items, const ReadPlan::Span &span, QByteArray *command,
                     bool *refused = nullptr);
    Outcome readInFrameSpans(Call &call, QList<DataItem> &items, const ReadPlan::Span &span, bool refusedByPlc,
                             QByteArray *command);
    void logReading(Call &call, const ItemInstancePlugin &config);
    Outcome readItem(Call &call, DataItem &item, QByteArray *command);
    Outcome writeWord(Call &call, DataItem &item, QByteArray *buffer);
    Outcome stopAfter(Call &call, Exchange failed, Outcome stop, ItemInstancePlugin &item);
    Outcome stopWriting(Call &call, Exchange failed, Outcome stop, ItemInstancePlugin &item, bool writeSent);
    Outcome stopWritingAll(Call &call, QList<DataItem> &items, const QVector<int> &places, Exchange failed,
                           Outcome stop, bool writeSent);
    int endCall(const QString &port, DeviceInstancePlugin &device, const QString &error, int result);
    void reportPlcRefusal(Call &call, const char *errorLine, const QString &address, const QString &endCode,
                          ItemInstancePlugin &item);
    void refuse(Call &call, ItemInstancePlugin &item, int code);
    void logTimeout(int timeoutMs);

public:
    // The host's services, and the protocol that every call copies.
    PluginInterface pluginInterface;
    HostlinkManager manager;

private:
    LineRegistry lines;
};

#endif // HOSTLINK_H
