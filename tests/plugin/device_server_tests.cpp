// The plugin on a serial line behind a device server: a real ser2net in raw
// mode, of the test's own, in front of the simulated PLC's pseudo-terminal.
// A test that cannot start ser2net fails.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "plugin/linestatistics.h"
#include "serial/tcpsocket.h"
#include "serial/transport.h"
#include "tests/support/rowname.h"
#include "tests/support/ser2net.h"
#include "tests/support/tcplatencyrelay.h"
#include "tests/support/tcppeer.h"

#include <QElapsedTimer>

#include <ostream>
#include <thread>

#include <sys/socket.h>

namespace {

const QString Value = QStringLiteral("value");
const QString Unset = QStringLiteral("unset");
const char LineLostText[] = "Timeout: the line was lost: ";
const char ClosedOrReset[] = "the connection was ";
constexpr qint64 NsPerMs = 1000000;

class DeviceServer : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        // Answers cross the far line at its speed, as they would through a
        // real device server.
        plc.setBaud(9600);
        ASSERT_TRUE(server.start(plc.devicePath())) << server.errorText().toStdString();
    }

    LogList serverList(const QList<DataItem> &items, int timeoutMs = 2000, const QString &port = QString())
    {
        LogList list = deviceList(items, QString::number(timeoutMs));
        list.device.properties[QStringLiteral("serial_port")] = port.isNull() ? server.portText() : port;
        return list;
    }

    // The call's connection is the call's own: none is left once it is over.
    void expectNothingConnected()
    {
        EXPECT_EQ(socketsOf(0, server.port(), SocketEnd::ConnectedTo), 0);
    }

    // What the plugin object counted for unit 0 on the port.
    LineCounters countsOn(const QString &port)
    {
        auto *statistics = qobject_cast<LineStatisticsInterface *>(loader.instance());
        EXPECT_NE(statistics, nullptr);
        for (const LineRegistry::UnitCounters &line : statistics ? statistics->lineStatistics()
                                                                 : QList<LineRegistry::UnitCounters>()) {
            if (line.port == port && line.unit == 0)
                return line.counters;
        }
        ADD_FAILURE() << "no counts for " << port.toStdString();
        return LineCounters();
    }

    // Words first..first+count-1 of DM, each a value of its own, and an item
    // for each.
    QList<DataItem> numberedWords(int first, int count)
    {
        QList<DataItem> items;
        for (int word = first; word < first + count; ++word) {
            plc.setWord('D', word, quint16(word * 7 + 1));
            items.append(makeItem(QStringLiteral("DM%1").arg(word), Int16, Unset));
        }
        return items;
    }

    void expectNumberedWords(const LogList &list, int first)
    {
        for (int i = 0; i < list.items.size(); ++i)
            EXPECT_EQ(list.items[i].values.value(Value), QString::number((first + i) * 7 + 1)) << "DM" << first + i;
    }

    Ser2net server;
};

TEST_F(DeviceServer, ReadsWritesAndWritesBitsOverOneConnectionPerCall)
{
    plc.setWord('H', 5, 0x0101);
    LogList write = serverList({makeItem("DM100", Int16, "-42"), makeItem("HR5.3", Bool, "1")});
    EXPECT_EQ(plugin->writeData(&write), 1);
    EXPECT_TRUE(write.device.lastError.isEmpty()) << write.device.lastError.toStdString();
    EXPECT_EQ(plc.word('D', 100), 0xFFD6);
    EXPECT_EQ(plc.word('H', 5), 0x0109);
    expectNothingConnected();

    LogList read = serverList({makeItem("DM100", Int16, Unset), makeItem("HR5.3", Bool, Unset)});
    EXPECT_EQ(plugin->readData(&read), 1);
    EXPECT_TRUE(read.device.lastError.isEmpty()) << read.device.lastError.toStdString();
    EXPECT_EQ(read.items[0].values.value(Value).toStdString(), "-42");
    EXPECT_EQ(read.items[1].values.value(Value).toStdString(), "1");
    expectNothingConnected();
    EXPECT_EQ(HostMonitor::heldLocks(server.portText()), 0);
}

// ser2net serves one client on a raw port and tells any other so before it
// closes: the call ends at once with its words, and, once the first client
// has gone, the next call connects again.
TEST_F(DeviceServer, NamesTheServersWordsToASecondClient)
{
    TcpSocket holder;
    ASSERT_TRUE(holder.connect(QStringLiteral("127.0.0.1"), server.port(), Transport::clockNs() + 10000 * NsPerMs))
        << holder.failureText().toStdString();
    // The server has the holder for its client once it passes a frame on.
    ASSERT_TRUE(holder.sendAll("@00MS5E*\r", 9, Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(plc.waitForCommands(1, 10000));

    const int timeoutMs = 20000;
    LogList turnedAway = serverList({makeItem("DM100", Int16, Unset)}, timeoutMs);
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(plugin->readData(&turnedAway), 0);
    EXPECT_LT(wall.elapsed(), timeoutMs / 2);
    EXPECT_EQ(turnedAway.device.lastError.toStdString(),
              std::string(LineLostText) + "the peer closed the connection, saying: Port already in use");
    EXPECT_EQ(turnedAway.items[0].values.value(Value).toStdString(), Unset.toStdString());
    EXPECT_EQ(plc.commandCount(), 1) << "nothing of the call reached the PLC";
    EXPECT_EQ(socketsOf(0, server.port(), SocketEnd::ConnectedTo), 1) << "only the holder's";

    // Let go, and seen let go by the server, before the next call.
    shutdown(holder.descriptor(), SHUT_WR);
    char buffer[64];
    while (holder.receive(buffer, sizeof buffer, Transport::clockNs() + 10000 * NsPerMs) > 0) {
    }
    plc.setWord('D', 100, 7);
    LogList next = serverList({makeItem("DM100", Int16, Unset)});
    EXPECT_EQ(plugin->readData(&next), 1);
    EXPECT_TRUE(next.device.lastError.isEmpty()) << next.device.lastError.toStdString();
    EXPECT_EQ(next.items[0].values.value(Value).toStdString(), "7");
}

// The server dies in the middle of a call (the PLC never answers this one):
// the call ends when the connection does, not at its time-out, and once the
// server is back the next call connects again, bringing the unit in step
// with a marker first, since the line it had may have left an answer on its
// way.
TEST_F(DeviceServer, EndsACallWhoseServerDiesAndConnectsAgainOnceItIsBack)
{
    plc.setWord('D', 5, 0x1234);
    LogList first = serverList({makeItem("DM5", Int16, Unset)});
    ASSERT_EQ(plugin->readData(&first), 1) << first.device.lastError.toStdString();
    const int silentCommand = plc.commandCount();
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(silentCommand, silent);

    const int timeoutMs = 20000;
    LogList cut = serverList({makeItem("DM5", Int16, Unset)}, timeoutMs);
    int result = -1;
    qint64 tookMs = 0;
    std::thread call([&]() {
        QElapsedTimer wall;
        wall.start();
        result = plugin->readData(&cut);
        tookMs = wall.elapsed();
    });
    const bool commandCame = plc.waitForCommands(silentCommand + 1, timeoutMs);
    server.kill();
    call.join();
    ASSERT_TRUE(commandCame);
    EXPECT_EQ(result, 0);
    EXPECT_LT(tookMs, timeoutMs / 2);
    EXPECT_TRUE(cut.device.lastError.startsWith(QLatin1String(LineLostText) + QLatin1String(ClosedOrReset)))
        << cut.device.lastError.toStdString();
    EXPECT_EQ(cut.items[0].values.value(Value).toStdString(), Unset.toStdString());

    ASSERT_TRUE(server.restart()) << server.errorText().toStdString();
    const int resumedAt = plc.commandCount();
    LogList next = serverList({makeItem("DM5", Int16, Unset)});
    EXPECT_EQ(plugin->readData(&next), 1);
    EXPECT_TRUE(next.device.lastError.isEmpty()) << next.device.lastError.toStdString();
    EXPECT_EQ(next.items[0].values.value(Value).toStdString(), "4660");
    ASSERT_GT(plc.commandCount(), resumedAt + 1);
    EXPECT_TRUE(plc.commands().at(resumedAt).startsWith("@00TS")) << plc.commands().at(resumedAt).toStdString();
}

// A network 40 ms long each way between the driver and the server, to a
// line that hands every command back: each echo comes 80 ms after its
// command, together with the answer, and only its bytes tell it from one.
// An echo not known for one is a frame that does not fit, counted, with a
// marker after it. The time-out is a slow network's, well beyond the round
// trip.
class DistantDeviceServer : public DeviceServer
{
protected:
    void SetUp() override
    {
        DeviceServer::SetUp();
        plc.setEcho(true);
        ASSERT_TRUE(relay.start(server.port(), DelayMs)) << relay.errorText().toStdString();
    }

    static constexpr int DelayMs = 40;
    static constexpr int TimeoutMs = 3000;
    TcpLatencyRelay relay;
};

TEST_F(DistantDeviceServer, TakesEachAnswerForItsCommandAndNoEchoForAnAnswer)
{
    plc.setWord('D', 5, 0x1234);
    plc.setWord('H', 5, 0x0101);
    LogList write = serverList({makeItem("DM100", Int16, "-42"), makeItem("HR5.3", Bool, "1")}, TimeoutMs,
                               relay.portText());
    EXPECT_EQ(plugin->writeData(&write), 1);
    EXPECT_TRUE(write.device.lastError.isEmpty()) << write.device.lastError.toStdString();
    for (const DataItem &item : write.items)
        EXPECT_TRUE(item.item.lastError.isEmpty()) << item.item.lastError.toStdString();
    EXPECT_EQ(plc.word('D', 100), 0xFFD6);
    EXPECT_EQ(plc.word('H', 5), 0x0109);

    LogList read = serverList({makeItem("DM5", Int16, Unset), makeItem("DM100", Int16, Unset),
                               makeItem("HR5.3", Bool, Unset)},
                              TimeoutMs, relay.portText());
    EXPECT_EQ(plugin->readData(&read), 1);
    EXPECT_TRUE(read.device.lastError.isEmpty()) << read.device.lastError.toStdString();
    EXPECT_EQ(read.items[0].values.value(Value).toStdString(), "4660");
    EXPECT_EQ(read.items[1].values.value(Value).toStdString(), "-42");
    EXPECT_EQ(read.items[2].values.value(Value).toStdString(), "1");

    // 100 words: four frames, each but the last asked for with a CR that
    // the line hands back too.
    LogList block = serverList(numberedWords(200, 100), TimeoutMs, relay.portText());
    block.device.properties[QStringLiteral("read_block_words")] = QStringLiteral("100");
    EXPECT_EQ(plugin->readData(&block), 1);
    EXPECT_TRUE(block.device.lastError.isEmpty()) << block.device.lastError.toStdString();
    expectNumberedWords(block, 200);

    EXPECT_EQ(relay.clients(), 3) << "one connection per call, through the relay";
    const LineCounters counts = countsOn(relay.portText());
    EXPECT_EQ(counts.timeouts, 0u);
    EXPECT_EQ(counts.retries, 0u);
    EXPECT_EQ(counts.misfits, 0u);
    EXPECT_EQ(counts.markers, 1u) << "the first call's alone: no trouble after it";
    EXPECT_GE(counts.echoes, counts.exchanges);
    EXPECT_GE(counts.lastAnswerUs, 2 * DelayMs * 1000) << "every answer crossed the relay both ways";
}

// The device's settings say 115200 baud, the server's line runs at 9600,
// as set in the server, and the PLC answers at that line's pace. 300 words
// come in ten frames, in more than 1.4 s: longer than the time-out and all
// the characters' time at 115200 together, so a wait for the whole answer
// measured at the device's speed ends in its middle. Each frame is waited
// for as long as the time-out and its own characters take, and is whole by
// its content.
TEST_F(DeviceServer, WaitsForEachFrameOfAnAnswerSlowerThanTheDevicesSpeed)
{
    const int timeoutMs = 1000;
    LogList list = serverList(numberedWords(0, 300), timeoutMs);
    list.device.properties[QStringLiteral("baudrate")] = QStringLiteral("115200");
    list.device.properties[QStringLiteral("read_block_words")] = QStringLiteral("300");
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(plugin->readData(&list), 1);
    const qint64 tookMs = wall.elapsed();
    EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
    expectNumberedWords(list, 0);
    EXPECT_GT(tookMs, timeoutMs + 200) << "the answer was not slower than a wait at the device's speed";
    const LineCounters counts = countsOn(server.portText());
    EXPECT_EQ(counts.timeouts, 0u);
    EXPECT_EQ(counts.misfits, 0u);
}

// Slower than the time-out allows: on a line in step, 30 words with the far
// line at 1200 baud take 1.2 s, the first of their characters 10 ms,
// against 200 ms and the characters' time at 115200. The call names the
// answer it was still getting and stores nothing of the part that came in
// time; the next call, with time enough, gets the true words and nothing of
// the late answer.
TEST_F(DeviceServer, NamesATimeOutAndStoresNoPartOfAnAnswerSlowerThanItAllows)
{
    const auto slowRead = [&](int timeoutMs) {
        LogList list = serverList(numberedWords(0, 30), timeoutMs);
        list.device.properties[QStringLiteral("baudrate")] = QStringLiteral("115200");
        list.device.properties[QStringLiteral("read_block_words")] = QStringLiteral("30");
        return list;
    };
    LogList inStep = slowRead(2000);
    ASSERT_EQ(plugin->readData(&inStep), 1) << inStep.device.lastError.toStdString();
    // At 1200 baud the answer's first bytes are through the server within
    // some 30 ms and its end after 1.2 s: each far from a 500 ms deadline.
    plc.setBaud(1200);
    LogList late = slowRead(500);
    EXPECT_EQ(plugin->readData(&late), 0);
    EXPECT_EQ(late.device.lastError.toStdString(), AnswerUnfinished);
    for (const DataItem &item : late.items)
        EXPECT_EQ(item.values.value(Value).toStdString(), Unset.toStdString());

    plc.setBaud(9600);
    LogList next = slowRead(2000);
    for (int word = 0; word < 30; ++word)
        plc.setWord('D', word, quint16(0x5000 + word));
    EXPECT_EQ(plugin->readData(&next), 1);
    EXPECT_TRUE(next.device.lastError.isEmpty()) << next.device.lastError.toStdString();
    for (int word = 0; word < 30; ++word)
        EXPECT_EQ(next.items[word].values.value(Value), QString::number(0x5000 + word)) << "DM" << word;
}

struct CutRow {
    const char *name;
    bool write;
    const char *value; // written, or nullptr for a read
    int result;
    const char *deviceError;
    const char *itemError;
};

void PrintTo(const CutRow &row, std::ostream *out)
{
    *out << row.name;
}

const CutRow cutRows[] = {
    {"Read", false, nullptr, 0, "Timeout: the line was lost: the connection was closed by the peer", ""},
    {"Write", true, "-2", 1, "Timeout reading: the line was lost: the connection was closed by the peer",
     "Timeout: write not confirmed"},
};

class CutAnswers : public PluginFixture, public ::testing::WithParamInterface<CutRow>
{
};

// The server closes the connection after the first bytes of the answer (a
// server of the test's own: ser2net keeps its connection when its serial
// line hangs up): the call ends there, no value is stored from the bytes
// that came, and a write is left unconfirmed.
TEST_P(CutAnswers, LeaveNoValueAndNameTheConnectionClosed)
{
    const CutRow &row = GetParam();
    AnswerBreaker server;
    ASSERT_TRUE(server.start(7)) << server.errorText().toStdString();
    const int timeoutMs = 20000;
    LogList list = deviceList({makeItem("DM5", Int32, row.value ? QString::fromLatin1(row.value) : Unset)},
                              QString::number(timeoutMs));
    list.device.properties[QStringLiteral("serial_port")] = QStringLiteral("socket://127.0.0.1:%1").arg(server.port());
    QElapsedTimer wall;
    wall.start();
    EXPECT_EQ(row.write ? plugin->writeData(&list) : plugin->readData(&list), row.result);
    EXPECT_LT(wall.elapsed(), timeoutMs / 2);
    EXPECT_TRUE(server.brokenCommand().startsWith(row.write ? "@00WD0005" : "@00RD0005"));
    EXPECT_EQ(list.device.lastError.toStdString(), row.deviceError);
    EXPECT_EQ(list.items[0].item.lastError.toStdString(), row.itemError);
    if (!row.write) {
        EXPECT_EQ(list.items[0].values.value(Value).toStdString(), Unset.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Plugin, CutAnswers, ::testing::ValuesIn(cutRows), RowName());

struct RefusedRow {
    const char *name;
    const char *port; // %1: a port on which connections are refused
    bool rs485;
    const char *deviceError; // the device text begins with it
};

void PrintTo(const RefusedRow &row, std::ostream *out)
{
    *out << row.name;
}

const RefusedRow refusedRows[] = {
    {"Refused", "socket://127.0.0.1:%1", false, "Error initializing serial port: the connection was refused"},
    {"HostNotFound", "socket://nohost.invalid:%1", false,
     "Error initializing serial port: the host name was not found ("},
    {"NoPort", "socket://127.0.0.1", false,
     "Error initializing serial port: socket://127.0.0.1: no port after the host: give HOST:PORT"},
    {"Rs485", "socket://127.0.0.1:%1", true,
     "Error initializing serial port: RS-485 mode is for a serial port of this machine"},
};

class RefusedLines : public PluginFixture, public ::testing::WithParamInterface<RefusedRow>
{
};

TEST_P(RefusedLines, SendNothingAndNameTheCause)
{
    const RefusedRow &row = GetParam();
    RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    QString port = QString::fromLatin1(row.port);
    if (port.contains(QLatin1String("%1")))
        port = port.arg(refusing.port());
    for (bool write : {false, true}) {
        LogList list = deviceList({makeItem("DM5", Int16, write ? QStringLiteral("1") : Unset)});
        list.device.properties[QStringLiteral("serial_port")] = port;
        list.device.properties[QStringLiteral("rs485")] = row.rs485 ? QStringLiteral("1") : QStringLiteral("0");
        EXPECT_EQ(write ? plugin->writeData(&list) : plugin->readData(&list), 0);
        EXPECT_TRUE(list.device.lastError.startsWith(QLatin1String(row.deviceError)))
            << list.device.lastError.toStdString();
        EXPECT_EQ(list.items[0].values.value(Value).toStdString(), write ? "1" : Unset.toStdString());
        EXPECT_EQ(HostMonitor::heldLocks(port), 0);
    }
    EXPECT_EQ(HostMonitor::lockEvents().size(), 4);
}

INSTANTIATE_TEST_SUITE_P(Plugin, RefusedLines, ::testing::ValuesIn(refusedRows), RowName());

// A server that refuses counts as a unit that does not answer: after
// demote_after such calls the unit is skipped, and a skipped call does not
// even connect, so that it never waits on a connect that may not be
// answered.
TEST_F(PluginFixture, SkipsAUnitWhoseServerRefusesWithoutConnecting)
{
    RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    const auto call = [&]() {
        LogList list = deviceList({makeItem("DM5", Int16, Unset)});
        list.device.properties[QStringLiteral("serial_port")] = QStringLiteral("socket://127.0.0.1:%1").arg(refusing.port());
        list.device.properties[QStringLiteral("demote_after")] = QStringLiteral("2");
        list.device.properties[QStringLiteral("demote_for")] = QStringLiteral("600000");
        EXPECT_EQ(plugin->readData(&list), 0);
        return list.device.lastError.toStdString();
    };
    EXPECT_EQ(call(), "Error initializing serial port: the connection was refused");
    EXPECT_EQ(call(), "Error initializing serial port: the connection was refused");
    ASSERT_TRUE(refusing.listen());
    EXPECT_EQ(call().rfind("Skipped: unit 0 answered nothing in 2 calls in a row; it is asked again in ", 0), 0u);
    EXPECT_FALSE(refusing.anyoneCame());
}

} // namespace
