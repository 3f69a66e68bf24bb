// The plugin on a serial line behind a device server that is told the
// line's settings: a real ser2net with a Telnet accepter and RFC 2217, of
// the test's own, in front of the simulated PLC's pseudo-terminal. A test
// that cannot start ser2net fails.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "serial/tcpsocket.h"
#include "serial/transport.h"
#include "tests/support/rowname.h"
#include "tests/support/ser2net.h"
#include "tests/support/tcppeer.h"

#include <string>

namespace {

const QString Value = QStringLiteral("value");
const QString Unset = QStringLiteral("unset");
const QString BlockWords = QStringLiteral("read_block_words");
constexpr qint64 NsPerMs = 1000000;

class Rfc2217Server : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        plc.setBaud(9600);
        ASSERT_TRUE(server.start(plc.devicePath())) << server.errorText().toStdString();
    }

    LogList serverList(const QList<DataItem> &items, int timeoutMs = 2000)
    {
        LogList list = deviceList(items, QString::number(timeoutMs));
        list.device.properties[QStringLiteral("serial_port")] = server.portText();
        return list;
    }

    // The line the server says it set, as the plugin logs it.
    QString setLine(const QString &settings) const
    {
        return server.portText() + QStringLiteral(": the server set ") + settings;
    }

    Ser2net server{Ser2net::Accepter::Rfc2217};
};

TEST_F(Rfc2217Server, ReadsWritesAndWritesBitsOnALineSetToTheDevicesSettings)
{
    plc.setWord('H', 5, 0x0101);
    LogList write = serverList({makeItem("DM100", Int16, "-42"), makeItem("HR5.3", Bool, "1")});
    EXPECT_EQ(plugin->writeData(&write), 1);
    EXPECT_TRUE(write.device.lastError.isEmpty()) << write.device.lastError.toStdString();
    EXPECT_EQ(plc.word('D', 100), 0xFFD6);
    EXPECT_EQ(plc.word('H', 5), 0x0109);

    LogList read = serverList({makeItem("DM100", Int16, Unset), makeItem("HR5.3", Bool, Unset)});
    EXPECT_EQ(plugin->readData(&read), 1);
    EXPECT_TRUE(read.device.lastError.isEmpty()) << read.device.lastError.toStdString();
    EXPECT_EQ(read.items[0].values.value(Value).toStdString(), "-42");
    EXPECT_EQ(read.items[1].values.value(Value).toStdString(), "1");

    EXPECT_EQ(logTexts().count(setLine("9600 baud, 7 data bits, even parity, 2 stop bits")), 2);
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
    EXPECT_EQ(socketsOf(0, server.port(), SocketEnd::ConnectedTo), 0);
    EXPECT_EQ(HostMonitor::heldLocks(server.portText()), 0);
}

// An answer longer than one frame comes in frames that end in a bare CR,
// and the first after a 0xFF from the line, which the server doubles: CRs
// pass as they are, and the 0xFF arrives as the one byte of noise it was.
TEST_F(Rfc2217Server, TakesFramesEndingInCrAndANoiseByteAsTheLineBroughtThem)
{
    QList<DataItem> items;
    for (int word = 0; word < 40; ++word) {
        plc.setWord('D', word, 0x0100 + word);
        items.append(makeItem(QStringLiteral("DM%1").arg(word), Int16, Unset));
    }
    SimulatedPlc::Behaviour noisy;
    noisy.garbageBefore = QByteArray(1, char(0xff));
    plc.setBehaviourFor(FirstItemCommand, noisy);
    LogList list = serverList(items);
    list.device.properties[BlockWords] = QStringLiteral("40");

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
    for (int word = 0; word < 40; ++word)
        EXPECT_EQ(list.items[word].values.value(Value), QString::number(0x0100 + word)) << "DM" << word;
    EXPECT_TRUE(logged(QStringLiteral("Dropped 1 bytes of noise before a frame"))) << logTexts().join('\n').toStdString();
}

struct BaudRow {
    std::string name;
    int deviceBaud;
    bool answered;
};

const BaudRow baudRows[] = {
    {"DevicesBaudReachesThePlcsLine", 19200, true},
    {"ServersOwnBaudIsNotThePlcs", 9600, false},
};

class Rfc2217Baud : public Rfc2217Server, public testing::WithParamInterface<BaudRow>
{
};

// The PLC answers only a line set to 19200 baud; ser2net opens it at 9600,
// so that it is the device's baud, sent through the server, that it gets.
TEST_P(Rfc2217Baud, IsTheOneTheDeviceSetsOnTheFarLine)
{
    plc.setAnswerOnlyAtBaud(19200);
    plc.setWord('D', 7, 77);
    LogList list = serverList({makeItem("DM7", Int16, Unset)}, 500);
    list.device.properties[QStringLiteral("baudrate")] = QString::number(GetParam().deviceBaud);
    EXPECT_EQ(plugin->readData(&list), GetParam().answered ? 1 : 0);
    if (GetParam().answered) {
        EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
        EXPECT_EQ(list.items[0].values.value(Value).toStdString(), "77");
    } else {
        EXPECT_EQ(list.device.lastError.toStdString(), NothingCameBack);
        EXPECT_EQ(list.items[0].values.value(Value).toStdString(), Unset.toStdString());
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Rfc2217Baud, testing::ValuesIn(baudRows), RowName());

struct FramingRow {
    std::string name;
    const char *dataBits;
    const char *parity;
    const char *stopBits;
    const char *answered;
};

const FramingRow framingRows[] = {
    {"SevenEvenTwo", "7", "E", "2", "7 data bits, even parity, 2 stop bits"},
    {"EightNoneOne", "8", "N", "1", "8 data bits, no parity, 1 stop bit"},
    {"SevenOddOne", "7", "O", "1", "7 data bits, odd parity, 1 stop bit"},
};

class Rfc2217Framing : public Rfc2217Server, public testing::WithParamInterface<FramingRow>
{
};

// What the server answers for each setting is what the device asked: no
// warning, and the log says what the far line runs at.
TEST_P(Rfc2217Framing, AnsweredByTheServerAsTheDeviceAsked)
{
    plc.setWord('D', 1, 11);
    LogList list = serverList({makeItem("DM1", Int16, Unset)});
    list.device.properties[QStringLiteral("data_bits")] = QLatin1String(GetParam().dataBits);
    list.device.properties[QStringLiteral("parity")] = QLatin1String(GetParam().parity);
    list.device.properties[QStringLiteral("stop_bits")] = QLatin1String(GetParam().stopBits);
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(list.items[0].values.value(Value).toStdString(), "11");
    EXPECT_TRUE(logged(setLine(QStringLiteral("9600 baud, ") + QLatin1String(GetParam().answered))))
        << logTexts().join('\n').toStdString();
    EXPECT_TRUE(warnings().isEmpty()) << warnings().join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Rows, Rfc2217Framing, testing::ValuesIn(framingRows), RowName());

// ser2net serves one client a port; a second it tells so after its Telnet
// negotiation, and the call ends with its words, sending nothing.
TEST_F(Rfc2217Server, NamesTheServersWordsToASecondClient)
{
    TcpSocket holder;
    ASSERT_TRUE(holder.connect(QStringLiteral("127.0.0.1"), server.port(), Transport::clockNs() + 10000 * NsPerMs))
        << holder.failureText().toStdString();
    // The server has the holder for its client once it passes a frame on.
    ASSERT_TRUE(holder.sendAll("@00MS5E*\r", 9, Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(plc.waitForCommands(1, 10000));

    LogList turnedAway = serverList({makeItem("DM100", Int16, Unset)});
    EXPECT_EQ(plugin->readData(&turnedAway), 0);
    EXPECT_EQ(turnedAway.device.lastError.toStdString(),
              "Error initializing serial port: the peer closed the connection, saying: Port already in use");
    EXPECT_EQ(turnedAway.items[0].values.value(Value).toStdString(), Unset.toStdString());
    EXPECT_EQ(plc.commandCount(), 1) << "nothing of the call reached the PLC";
}

} // namespace
