// A serial line behind a device server over raw TCP, as the line unit uses
// it, against a server the test plays on loopback.

#include "serial/tcpline.h"

#include "tests/support/rowname.h"
#include "tests/support/tcppeer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <thread>

namespace {

constexpr qint64 NsPerMs = 1000000;
constexpr qint64 FarMs = 60000;
constexpr qint64 AtOnceMs = 30000;

qint64 inMs(qint64 ms)
{
    return Transport::clockNs() + ms * NsPerMs;
}

Transport::Settings settingsFor(const QString &port)
{
    Transport::Settings settings;
    settings.port = port;
    settings.timeoutMs = 5000;
    return settings;
}

QString loopbackPort(quint16 port)
{
    return QStringLiteral("socket://127.0.0.1:") + QString::number(port);
}

TEST(TcpLinePorts, AreTheTextsThatBeginWithTheSchemeInAnyCase)
{
    EXPECT_TRUE(TcpLine::takesPort(QStringLiteral("socket://10.0.0.5:4001")));
    EXPECT_TRUE(TcpLine::takesPort(QStringLiteral("SOCKET://10.0.0.5:4001")));
    EXPECT_FALSE(TcpLine::takesPort(QStringLiteral("/dev/ttyUSB0")));
    EXPECT_FALSE(TcpLine::takesPort(QStringLiteral("socket:10.0.0.5:4001")));
    EXPECT_FALSE(TcpLine::takesPort(QStringLiteral("/tmp/socket://x:1")));
}

struct RefusalRow {
    const char *name;
    const char *port; // %1: the listening peer's port
    bool rs485;
    const char *text; // failureText() begins with it; %1 as in port
};

void PrintTo(const RefusalRow &row, std::ostream *out)
{
    *out << row.name;
}

const RefusalRow refusalRows[] = {
    {"NoPort", "socket://127.0.0.1", false, "socket://127.0.0.1: no port after the host"},
    {"EmptyHost", "socket://:%1", false, "socket://:%1: no host before the port"},
    {"PortOutOfRange", "socket://127.0.0.1:70000", false, "socket://127.0.0.1:70000: the port must be a number"},
    {"UnclosedBracket", "socket://[::1:%1", false, "socket://[::1:%1: the IPv6 address lacks its closing ']'"},
    {"Rs485", "socket://127.0.0.1:%1", true, "RS-485 mode is for a serial port of this machine"},
};

class RefusedSettings : public ::testing::TestWithParam<RefusalRow>
{
};

// Nothing is connected: the peer that listens is never asked.
TEST_P(RefusedSettings, ConnectNothingAndSayWhy)
{
    const RefusalRow &row = GetParam();
    TcpPeer server;
    ASSERT_TRUE(server.listen()) << server.errorText().toStdString();
    Transport::Settings settings = settingsFor(QString::fromLatin1(row.port).arg(server.port()));
    settings.rs485 = row.rs485;
    TcpLine line;
    EXPECT_FALSE(line.open(settings));
    EXPECT_FALSE(line.isConnected());
    EXPECT_TRUE(line.failureText().startsWith(QString::fromLatin1(row.text).arg(server.port())))
        << line.failureText().toStdString();
    EXPECT_FALSE(line.unreachable());
    unsigned long long device = 0;
    long long bornNs = 0;
    EXPECT_FALSE(line.identity(&device, &bornNs));
    EXPECT_FALSE(server.accept(0));
}

INSTANTIATE_TEST_SUITE_P(TcpLine, RefusedSettings, ::testing::ValuesIn(refusalRows), RowName());

class TcpLineOnPeer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.listen()) << server.errorText().toStdString();
        ASSERT_TRUE(line.open(settingsFor(loopbackPort(server.port())))) << line.failureText().toStdString();
        ASSERT_TRUE(server.accept()) << server.errorText().toStdString();
    }

    TcpPeer server;
    TcpLine line;
};

// Frames are cut where a serial port cuts them, whatever the network made
// of the bytes: two answers in one segment are two takes.
TEST_F(TcpLineOnPeer, CutsFramesAtTheEndsTheLineUnitNames)
{
    ASSERT_TRUE(line.send("@00RD0000000151*\r"));
    EXPECT_EQ(server.receive(17), QByteArray("@00RD0000000151*\r"));
    ASSERT_TRUE(server.send("@00RD00ABCD1234*\r@00RD00000\r0000*\r"));
    QByteArray frame;
    ASSERT_TRUE(line.take(inMs(FarMs), Transport::FrameEnd::Marker, &frame));
    EXPECT_EQ(frame, QByteArray("@00RD00ABCD1234*\r"));
    EXPECT_GT(line.pendingInput(), 0);
    ASSERT_TRUE(line.take(inMs(FarMs), Transport::FrameEnd::Delimiter, &frame));
    EXPECT_EQ(frame, QByteArray("@00RD00000\r"));
    ASSERT_TRUE(line.take(inMs(FarMs), Transport::FrameEnd::Marker, &frame));
    EXPECT_EQ(frame, QByteArray("0000*\r"));
    EXPECT_FALSE(line.take(Transport::clockNs(), Transport::FrameEnd::Marker, &frame)) << "nothing more came";
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_TRUE(line.isConnected());
}

// What came of a frame by the deadline is handed over, so that the caller
// can tell an answer on its way from none, and kept for no later frame: the
// next take is the rest alone, which no answer begins.
TEST_F(TcpLineOnPeer, HandsOverAnUnfinishedFrameAtTheDeadlineAndKeepsNoneOfIt)
{
    ASSERT_TRUE(server.send("@00RD00AB"));
    const qint64 givenUpNs = inMs(FarMs);
    while (line.pendingInput() < 9 && Transport::clockNs() < givenUpNs)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(line.pendingInput(), 9);
    QByteArray frame;
    EXPECT_FALSE(line.take(Transport::clockNs(), Transport::FrameEnd::Marker, &frame));
    EXPECT_EQ(frame, QByteArray("@00RD00AB"));
    EXPECT_EQ(line.pendingInput(), 0);
    ASSERT_TRUE(server.send("CD1234*\r"));
    ASSERT_TRUE(line.take(inMs(FarMs), Transport::FrameEnd::Marker, &frame));
    EXPECT_EQ(frame, QByteArray("CD1234*\r"));
}

TEST_F(TcpLineOnPeer, DrainsUntilTheLineIsSilent)
{
    ASSERT_TRUE(server.send("@00RD00ABCD1234*\r@00RD"));
    QByteArray frame;
    ASSERT_TRUE(line.take(inMs(FarMs), Transport::FrameEnd::Marker, &frame));
    QByteArray dropped;
    EXPECT_TRUE(line.drain(20 * NsPerMs, inMs(FarMs), &dropped));
    EXPECT_EQ(dropped, QByteArray("@00RD"));
    EXPECT_EQ(line.pendingInput(), 0);
}

// The line is gone once the server closes: a take does not wait out its
// deadline, a send fails, and the cause says how it went.
TEST_F(TcpLineOnPeer, EndsAtOnceWhenTheServerCloses)
{
    ASSERT_TRUE(server.send("@00RD00AB"));
    server.closeConnection();
    const qint64 startNs = Transport::clockNs();
    QByteArray frame;
    EXPECT_FALSE(line.take(inMs(FarMs), Transport::FrameEnd::Marker, &frame));
    EXPECT_LT((Transport::clockNs() - startNs) / NsPerMs, AtOnceMs);
    EXPECT_TRUE(frame.isEmpty());
    EXPECT_FALSE(line.isConnected());
    EXPECT_FALSE(line.send("@00TS*\r"));
    EXPECT_EQ(line.failureText().toStdString(), "the connection was closed by the peer");
    QByteArray dropped;
    EXPECT_FALSE(line.drain(NsPerMs, inMs(FarMs), &dropped));
}

TEST(TcpLineTiming, IsThatOfTheFarSerialLine)
{
    TcpPeer server;
    ASSERT_TRUE(server.listen()) << server.errorText().toStdString();
    Transport::Settings settings = settingsFor(loopbackPort(server.port()));
    TcpLine line;
    ASSERT_TRUE(line.open(settings));
    // Start, 7 data, parity, 2 stop bits at 9600 baud.
    EXPECT_EQ(line.charTimeNs(), 11 * 1000000000LL / 9600);
    settings.baudrate = 19200;
    settings.dataBits = 8;
    settings.parity = 'N';
    settings.stopBits = 1;
    ASSERT_TRUE(line.open(settings));
    EXPECT_EQ(line.charTimeNs(), 10 * 1000000000LL / 19200);
    EXPECT_EQ(line.portText(), settings.port);
}

struct Identity {
    unsigned long long device = 0;
    long long bornNs = 0;
    bool known = false;

    bool operator==(const Identity &other) const
    {
        return known == other.known && device == other.device && bornNs == other.bornNs;
    }
};

Identity identityOf(const QString &port, bool *unreachable = nullptr)
{
    TcpLine line;
    line.open(settingsFor(port));
    Identity id;
    id.known = line.identity(&id.device, &id.bornNs);
    if (unreachable)
        *unreachable = line.unreachable();
    return id;
}

// The line unit keeps what it learns by the identity: one per server port,
// the same whether the server took the connection or refused it, and never
// a number a serial device could have.
TEST(TcpLineIdentity, IsOnePerServerPortWhetherConnectedOrRefused)
{
    TcpPeer server;
    ASSERT_TRUE(server.listen()) << server.errorText().toStdString();
    TcpPeer otherPort;
    ASSERT_TRUE(otherPort.listen()) << otherPort.errorText().toStdString();
    TcpPeer v6;
    ASSERT_TRUE(v6.listen("::1")) << v6.errorText().toStdString();
    RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());

    const Identity first = identityOf(loopbackPort(server.port()));
    ASSERT_TRUE(first.known);
    EXPECT_NE(first.device & (1ULL << 63), 0ULL);
    EXPECT_EQ(identityOf(loopbackPort(server.port())), first);
    EXPECT_FALSE(identityOf(loopbackPort(otherPort.port())) == first);
    const Identity overIpv6 = identityOf(QStringLiteral("socket://[::1]:") + QString::number(v6.port()));
    ASSERT_TRUE(overIpv6.known);
    EXPECT_NE(overIpv6.device & (1ULL << 63), 0ULL);
    EXPECT_FALSE(overIpv6 == identityOf(loopbackPort(v6.port())));

    bool unreachable = false;
    const Identity refused = identityOf(loopbackPort(refusing.port()), &unreachable);
    EXPECT_TRUE(refused.known);
    EXPECT_TRUE(unreachable);
    EXPECT_FALSE(refused == first);

    const Identity unresolved = identityOf(QStringLiteral("socket://nohost.invalid:4001"), &unreachable);
    EXPECT_FALSE(unresolved.known);
    EXPECT_FALSE(unreachable);
}

// A server whose queue is full leaves the connect unanswered, as one that is
// not there does: the line is known and unreachable once the time-out is up.
TEST(TcpLineConnect, LeftUnansweredIsUnreachableAtTheTimeOut)
{
    TcpPeer full;
    ASSERT_TRUE(full.listen("127.0.0.1", 0)) << full.errorText().toStdString();
    // A connection of its own, not a line, which would hold the port's lock.
    TcpSocket queued;
    ASSERT_TRUE(queued.connect(QStringLiteral("127.0.0.1"), full.port(), inMs(FarMs)));
    Transport::Settings settings = settingsFor(loopbackPort(full.port()));
    settings.timeoutMs = 100;
    TcpLine line;
    EXPECT_FALSE(line.open(settings));
    EXPECT_TRUE(line.unreachable());
    EXPECT_TRUE(line.failureText().startsWith(QLatin1String("the connection was not answered in time ("))) <<
        line.failureText().toStdString();
    unsigned long long device = 0;
    long long bornNs = 0;
    EXPECT_TRUE(line.identity(&device, &bornNs));
}

} // namespace
