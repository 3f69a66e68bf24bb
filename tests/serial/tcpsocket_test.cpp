// The TCP connection under a network port: its address text, its connect
// with the causes a failure has, and what a connection that breaks tells,
// against peers on loopback that the test plays itself.

#include "serial/tcpsocket.h"
#include "serial/transport.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"
#include "tests/support/tcppeer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>

#include <netinet/in.h>
#include <poll.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

constexpr qint64 NsPerMs = 1000000;
// A deadline no wait in these tests should come near: a wait that ends
// "at once" ends long before it, on any machine.
constexpr qint64 FarMs = 60000;
constexpr qint64 AtOnceMs = 30000;

qint64 inMs(qint64 ms)
{
    return Transport::clockNs() + ms * NsPerMs;
}

qint64 msSince(qint64 startNs)
{
    return (Transport::clockNs() - startNs) / NsPerMs;
}

using Failure = TcpSocket::Failure;

struct SplitRow {
    const char *name;
    const char *text;
    const char *host; // nullptr: refused
    int port;
    const char *why; // the start of the refusal's text
};

void PrintTo(const SplitRow &row, std::ostream *out)
{
    *out << row.name;
}

const SplitRow splitRows[] = {
    {"Name", "plc-server.local:4001", "plc-server.local", 4001, nullptr},
    {"Ipv4", "10.0.0.5:4001", "10.0.0.5", 4001, nullptr},
    {"Ipv6InBrackets", "[fe80::1]:502", "fe80::1", 502, nullptr},
    {"LowestPort", "h:1", "h", 1, nullptr},
    {"HighestPort", "h:65535", "h", 65535, nullptr},
    {"NoPort", "10.0.0.5", nullptr, 0, "no port after the host"},
    {"EmptyPort", "10.0.0.5:", nullptr, 0, "no port after the host"},
    {"PortZero", "10.0.0.5:0", nullptr, 0, "the port must be a number from 1 to 65535"},
    {"PortTooHigh", "10.0.0.5:65536", nullptr, 0, "the port must be a number from 1 to 65535"},
    {"PortNotANumber", "10.0.0.5:http", nullptr, 0, "the port must be a number from 1 to 65535"},
    {"PortWithSign", "10.0.0.5:+80", nullptr, 0, "the port must be a number from 1 to 65535"},
    {"TextAfterThePort", "10.0.0.5:4001/x", nullptr, 0, "the port must be a number from 1 to 65535"},
    {"EmptyHost", ":4001", nullptr, 0, "no host before the port"},
    {"EmptyBrackets", "[]:4001", nullptr, 0, "no host before the port"},
    {"UnclosedBracket", "[::1:4001", nullptr, 0, "the IPv6 address lacks its closing ']'"},
    {"NoColonAfterBracket", "[::1]4001", nullptr, 0, "no port after the host"},
    {"Ipv6WithoutBrackets", "::1:4001", nullptr, 0, "an IPv6 address goes in brackets"},
};

class HostPortTexts : public ::testing::TestWithParam<SplitRow>
{
};

TEST_P(HostPortTexts, SplitIntoHostAndPortOrSayWhatIsWrong)
{
    const SplitRow &row = GetParam();
    QString host;
    quint16 port = 0;
    QString why;
    const bool split = TcpSocket::splitHostPort(QString::fromLatin1(row.text), &host, &port, &why);
    if (row.host) {
        ASSERT_TRUE(split) << why.toStdString();
        EXPECT_EQ(host.toStdString(), row.host);
        EXPECT_EQ(port, row.port);
    } else {
        EXPECT_FALSE(split);
        EXPECT_TRUE(why.startsWith(QLatin1String(row.why))) << why.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Tcp, HostPortTexts, ::testing::ValuesIn(splitRows), RowName());

struct ErrorRow {
    const char *name;
    int error;
    Failure cause;
    const char *text;
};

void PrintTo(const ErrorRow &row, std::ostream *out)
{
    *out << row.name;
}

const ErrorRow errorRows[] = {
    {"Refused", ECONNREFUSED, Failure::Refused, "the connection was refused"},
    {"NoRouteToHost", EHOSTUNREACH, Failure::NoRoute, "there is no route to the host"},
    {"NetworkUnreachable", ENETUNREACH, Failure::NoRoute, "there is no route to the host"},
    {"Reset", ECONNRESET, Failure::Reset, "the connection was reset by the peer"},
    {"BrokenPipe", EPIPE, Failure::Closed, "the connection was closed by the peer"},
    {"AnyOther", EACCES, Failure::System, "a network call failed"},
};

class SystemErrors : public ::testing::TestWithParam<ErrorRow>
{
};

// The text a cause is reported by is read back as that cause, which is how
// the hostlink program finds its advice.
TEST_P(SystemErrors, NameTheirCauseInATextThatReadsBackAsIt)
{
    const ErrorRow &row = GetParam();
    const Failure cause = TcpSocket::failureOfError(row.error);
    EXPECT_EQ(cause, row.cause);
    EXPECT_EQ(TcpSocket::textOf(cause).toStdString(), row.text);
    EXPECT_EQ(TcpSocket::failureIn(TcpSocket::textOf(cause) + QStringLiteral(" (more)")), cause);
}

INSTANTIATE_TEST_SUITE_P(Tcp, SystemErrors, ::testing::ValuesIn(errorRows), RowName());

// A connection made, and the bytes both ways.
class TcpConnection : public ::testing::Test
{
protected:
    void connectTo(const char *address, const QString &host)
    {
        ASSERT_TRUE(peer.listen(address)) << peer.errorText().toStdString();
        ASSERT_TRUE(socket.connect(host, peer.port(), inMs(FarMs))) << socket.failureText().toStdString();
        ASSERT_TRUE(peer.accept()) << peer.errorText().toStdString();
    }

    TcpPeer peer;
    TcpSocket socket;
};

TEST_F(TcpConnection, CarriesBytesBothWaysWithoutDelayingShortOnes)
{
    connectTo("127.0.0.1", QStringLiteral("127.0.0.1"));
    EXPECT_TRUE(socket.isOpen());
    EXPECT_EQ(socket.address(), QByteArray("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(socket.port(), peer.port());
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(socket.descriptor(), IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0);

    ASSERT_TRUE(socket.sendAll("@00RD0000000151*\r", 17, inMs(FarMs)));
    EXPECT_EQ(peer.receive(17), QByteArray("@00RD0000000151*\r"));

    char buffer[64];
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, Transport::clockNs()), 0) << "nothing was sent yet";
    EXPECT_TRUE(socket.isOpen());
    ASSERT_TRUE(peer.send("@00RD00ABCD1234*\r"));
    int got = 0;
    while (got < 17) {
        const int n = socket.receive(buffer + got, sizeof buffer - got, inMs(FarMs));
        ASSERT_GT(n, 0) << socket.failureText().toStdString();
        got += n;
    }
    EXPECT_EQ(QByteArray(buffer, got), QByteArray("@00RD00ABCD1234*\r"));
    EXPECT_EQ(socket.failure(), Failure::None);
}

TEST_F(TcpConnection, ReachesAnIpv6AddressGivenInBrackets)
{
    QString host;
    quint16 port = 0;
    QString why;
    ASSERT_TRUE(TcpSocket::splitHostPort(QStringLiteral("[::1]:1"), &host, &port, &why));
    connectTo("::1", host);
    EXPECT_EQ(socket.address().size(), 16);
    EXPECT_EQ(socket.address().at(15), '\x01');
}

TEST_F(TcpConnection, CountsTheBytesWaiting)
{
    connectTo("127.0.0.1", QStringLiteral("localhost"));
    ASSERT_TRUE(peer.send("@00TS*\r"));
    // Arrived once a wait for them ends; the one byte taken leaves six.
    char first = 0;
    ASSERT_EQ(socket.receive(&first, 1, inMs(FarMs)), 1);
    EXPECT_EQ(socket.pendingBytes(), 6);
}

struct BreakRow {
    const char *name;
    const char *lastBytes; // what the peer sends before it goes
    bool reset;            // a reset, else a close
    Failure cause;
    const char *text;
};

void PrintTo(const BreakRow &row, std::ostream *out)
{
    *out << row.name;
}

const BreakRow breakRows[] = {
    {"Closed", "", false, Failure::Closed, "the connection was closed by the peer"},
    {"ClosedInTheMiddleOfAFrame", "@00RD00AB", false, Failure::Closed, "the connection was closed by the peer"},
    {"ClosedAfterAFrame", "@00RD00ABCD1234*\r", false, Failure::Closed, "the connection was closed by the peer"},
    {"ClosedSayingWhy", "Port already in use\r\n", false, Failure::ClosedSaying,
     "the peer closed the connection, saying: Port already in use"},
    {"ClosedSayingWhyAfterAFrame", "@00RD00ABCD1234*\rDevice open failure\r\n", false, Failure::ClosedSaying,
     "the peer closed the connection, saying: Device open failure"},
    {"ClosedAfterBytesThatAreNoText", "\x01\x02\n", false, Failure::Closed, "the connection was closed by the peer"},
    {"Reset", "", true, Failure::Reset, "the connection was reset by the peer"},
};

class BrokenConnections : public TcpConnection, public ::testing::WithParamInterface<BreakRow>
{
};

// Found broken once, the connection stays so: nothing later waits for a
// deadline on it, and a send never raises SIGPIPE, which would end the test.
TEST_P(BrokenConnections, NameHowTheyEndedAndFailAtOnceFromThenOn)
{
    const BreakRow &row = GetParam();
    connectTo("127.0.0.1", QStringLiteral("127.0.0.1"));
    const QByteArray last(row.lastBytes);
    ASSERT_TRUE(peer.send(last));
    if (row.reset)
        peer.resetConnection();
    else
        peer.closeConnection();

    QByteArray received;
    char buffer[256];
    int n = 0;
    while ((n = socket.receive(buffer, sizeof buffer, inMs(FarMs))) > 0)
        received.append(buffer, n);
    EXPECT_EQ(n, -1);
    if (!row.reset) {
        EXPECT_EQ(received, last);
    }
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.failure(), row.cause);
    EXPECT_EQ(socket.failureText().toStdString(), row.text);
    EXPECT_EQ(TcpSocket::failureIn(socket.failureText()), row.cause);

    const qint64 startNs = Transport::clockNs();
    EXPECT_EQ(socket.receive(buffer, sizeof buffer, inMs(FarMs)), -1);
    EXPECT_FALSE(socket.sendAll("@00TS*\r", 7, inMs(FarMs)));
    EXPECT_LT(msSince(startNs), AtOnceMs);
    EXPECT_EQ(socket.failure(), row.cause);
}

INSTANTIATE_TEST_SUITE_P(Tcp, BrokenConnections, ::testing::ValuesIn(breakRows), RowName());

TEST_F(TcpConnection, SendsToAPeerThatResetItFailWithoutSigpipe)
{
    connectTo("127.0.0.1", QStringLiteral("127.0.0.1"));
    peer.resetConnection();
    // The reset may come only in answer to a send of ours, so a few go out.
    bool sent = true;
    for (int i = 0; i < 100 && sent; ++i)
        sent = socket.sendAll("@00TS*\r", 7, inMs(FarMs));
    EXPECT_FALSE(sent);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_TRUE(socket.failure() == Failure::Reset || socket.failure() == Failure::Closed)
        << socket.failureText().toStdString();
}

// A peer that parts with words of its own may reset the connection while
// they are still to be received (ser2net does, when our answer crosses its
// close): a send that finds the reset still has the words for its cause,
// and keeps them for a layer that wraps them in bytes of its own.
TEST_F(TcpConnection, KeepsThePartingWordsASendFoundUnreceived)
{
    connectTo("127.0.0.1", QStringLiteral("127.0.0.1"));
    const QByteArray words = "Port already in use\r\n";
    ASSERT_TRUE(peer.send(words));
    peer.resetConnection();
    pollfd reset = {socket.descriptor(), POLLIN, 0};
    while (!(reset.revents & (POLLERR | POLLHUP)))
        ASSERT_GT(poll(&reset, 1, int(FarMs)), 0) << "the reset never came";

    EXPECT_FALSE(socket.sendAll("@00TS*\r", 7, inMs(FarMs)));
    EXPECT_EQ(socket.failure(), Failure::ClosedSaying);
    EXPECT_EQ(socket.failureText().toStdString(), "the peer closed the connection, saying: Port already in use");
    EXPECT_EQ(socket.unreadAtBreak(), words);
}

TEST(TcpConnect, IsRefusedAtOnceWhereNothingListens)
{
    RefusingPort nobody;
    ASSERT_TRUE(nobody.isBound());
    ASSERT_NE(nobody.port(), 0);
    TcpSocket socket;
    const qint64 startNs = Transport::clockNs();
    EXPECT_FALSE(socket.connect(QStringLiteral("127.0.0.1"), nobody.port(), inMs(FarMs)));
    EXPECT_LT(msSince(startNs), AtOnceMs);
    EXPECT_FALSE(socket.isOpen());
    EXPECT_EQ(socket.failure(), Failure::Refused);
    EXPECT_EQ(socket.systemError(), ECONNREFUSED);
    EXPECT_EQ(socket.failureText().toStdString(), "the connection was refused");
    // Known by its address all the same, as a line whose unit did not answer.
    EXPECT_EQ(socket.address(), QByteArray("\x7f\x00\x00\x01", 4));
    EXPECT_EQ(socket.port(), nobody.port());
}

// The reserved top-level domain never resolves.
TEST(TcpConnect, NamesAHostThatDoesNotResolve)
{
    TcpSocket socket;
    EXPECT_FALSE(socket.connect(QStringLiteral("nohost.invalid"), 4001, inMs(FarMs)));
    EXPECT_EQ(socket.failure(), Failure::HostNotFound);
    EXPECT_TRUE(socket.failureText().startsWith(QLatin1String("the host name was not found ("))) <<
        socket.failureText().toStdString();
    EXPECT_TRUE(socket.address().isEmpty());
}

// A listener whose queue is full takes no more connections: the kernel drops
// their handshakes, as a host that is not there would.
TEST(TcpConnect, EndsAtItsDeadlineWhenNotAnswered)
{
    TcpPeer full;
    ASSERT_TRUE(full.listen("127.0.0.1", 0)) << full.errorText().toStdString();
    TcpSocket queued;
    ASSERT_TRUE(queued.connect(QStringLiteral("127.0.0.1"), full.port(), inMs(FarMs)));

    TcpSocket socket;
    const qint64 waitMs = 200;
    const qint64 startNs = Transport::clockNs();
    EXPECT_FALSE(socket.connect(QStringLiteral("127.0.0.1"), full.port(), inMs(waitMs)));
    const qint64 tookMs = msSince(startNs);
    EXPECT_GE(tookMs, waitMs);
    EXPECT_LT(tookMs, AtOnceMs);
    EXPECT_EQ(socket.failure(), Failure::ConnectTimedOut);
    EXPECT_TRUE(socket.failureText().startsWith(QLatin1String("the connection was not answered in time ("))) <<
        socket.failureText().toStdString();
}

} // namespace
