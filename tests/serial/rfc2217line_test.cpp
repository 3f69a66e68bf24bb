// The RFC 2217 line against a device server the test plays on a loopback
// port: what the line says while it sets the server's line up, what it does
// with the answers, and the frames through the Telnet layer after.

#include "serial/rfc2217line.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"
#include "tests/support/tcppeer.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <initializer_list>
#include <string>
#include <thread>

namespace {

enum : unsigned char { SE = 240, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255 };
enum : unsigned char { BINARY = 0, ECHO = 1, COMPORT = 44 };

QByteArray b(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int byte : bytes)
        out.append(char(byte));
    return out;
}

const QByteArray ClientOpening = b({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, COMPORT});
const QByteArray ServerAgrees = b({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT});
// 9600 baud, 7 data bits, even parity, 2 stop bits, as a client asks for them.
const QByteArray Settings9600E72 = b({IAC, SB, COMPORT, 1, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, COMPORT, 2, 7, IAC, SE,
                                      IAC, SB, COMPORT, 3, 3, IAC, SE, IAC, SB, COMPORT, 4, 2, IAC, SE});
const QByteArray Acks9600E72 = b({IAC, SB, COMPORT, 101, 0, 0, 0x25, 0x80, IAC, SE, IAC, SB, COMPORT, 102, 7, IAC, SE,
                                  IAC, SB, COMPORT, 103, 3, IAC, SE, IAC, SB, COMPORT, 104, 2, IAC, SE});
// More than a client ever says: a receive of it lasts until the client closes.
constexpr int AllItSays = 4096;

struct Logged {
    QStringList debug;
    QStringList warnings;
    Transport::Logs logs()
    {
        return {[this](const QString &text) { debug.append(text); },
                [this](const QString &text) { warnings.append(text); }};
    }
};

Transport::Settings settingsFor(quint16 port, int timeoutMs = 10000)
{
    Transport::Settings settings;
    settings.port = QStringLiteral("rfc2217://127.0.0.1:") + QString::number(port);
    settings.baudrate = 9600;
    settings.dataBits = 7;
    settings.parity = 'E';
    settings.stopBits = 2;
    settings.timeoutMs = timeoutMs;
    return settings;
}

class Rfc2217LineTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(server.listen()) << server.errorText().toStdString(); }
    void TearDown() override
    {
        if (far.joinable())
            far.join();
    }
    // The server's side, on a thread of its own, while the test opens.
    template <typename Script>
    void serve(Script script)
    {
        far = std::thread([this, script] {
            if (server.accept())
                script();
        });
    }
    QString port() const { return QStringLiteral("rfc2217://127.0.0.1:") + QString::number(server.port()); }

    TcpPeer server;
    std::thread far;
    QByteArray heard;
    Logged logged;
};

TEST_F(Rfc2217LineTest, SetsTheServersLineThenCarriesFramesWithIacDoubledAndUndoubled)
{
    const QByteArray frame = "@00RD0000000151*\r";
    serve([&] {
        // A request to refuse ahead of the answers, so that the refusal goes
        // out before the settings whatever way the reads fall.
        server.send(b({IAC, WILL, ECHO}) + ServerAgrees);
        heard = server.receive(ClientOpening.size() + 3 + Settings9600E72.size());
        server.send(Acks9600E72);
        heard += server.receive(frame.size() + 3);
        // A 0xFF the line brought, doubled by the server, and a notice of
        // the modem lines in the middle of the answer.
        server.send(b({IAC, IAC}) + "@00RD00AB" + b({IAC, SB, COMPORT, 107, 0x30, IAC, SE}) + "CD1234*\r");
    });
    Rfc2217Line line(logged.logs());
    ASSERT_TRUE(line.open(settingsFor(server.port()))) << line.failureText().toStdString();
    EXPECT_TRUE(logged.warnings.isEmpty()) << logged.warnings.join('\n').toStdString();
    EXPECT_EQ(logged.debug,
              QStringList{port() + ": the server set 9600 baud, 7 data bits, even parity, 2 stop bits"});

    ASSERT_TRUE(line.send(frame));
    ASSERT_TRUE(line.send(b({'a', IAC})));
    QByteArray answer;
    ASSERT_TRUE(line.take(Transport::clockNs() + 10000000000LL, Transport::FrameEnd::Marker, &answer));
    EXPECT_EQ(answer, b({IAC}) + "@00RD00ABCD1234*\r");
    far.join();
    EXPECT_EQ(heard, ClientOpening + b({IAC, DONT, ECHO}) + Settings9600E72 + frame + b({'a', IAC, IAC}));
}

// A server that answers with other values than were asked, or not at all,
// still carries frames; the log says what its line runs at.
TEST_F(Rfc2217LineTest, SettingsAnsweredOtherwiseAreWarningsAndUnansweredOnesDebugLines)
{
    serve([&] {
        server.send(ServerAgrees);
        heard = server.receive(ClientOpening.size() + Settings9600E72.size());
        // 19200 baud, 7 data bits, no parity; the stop bits left unanswered.
        server.send(b({IAC, SB, COMPORT, 101, 0, 0, 0x4b, 0x00, IAC, SE, IAC, SB, COMPORT, 102, 7, IAC, SE, IAC, SB,
                       COMPORT, 103, 1, IAC, SE}));
        server.receive(AllItSays);
    });
    Rfc2217Line line(logged.logs());
    ASSERT_TRUE(line.open(settingsFor(server.port(), 300))) << line.failureText().toStdString();
    const QString advice = ": frames may not reach the unit; set the server's port and the device alike";
    EXPECT_EQ(logged.warnings, (QStringList{port() + ": the server set 19200 baud where 9600 baud was asked" + advice,
                                            port() + ": the server set no parity where even parity was asked" + advice}));
    EXPECT_EQ(logged.debug,
              (QStringList{port() + ": the server did not answer the setting of the stop bits (2 stop bits)",
                           port() + ": the server set 19200 baud, 7 data bits, no parity"}));
    EXPECT_TRUE(line.isConnected());
    line.close();
    far.join();
    EXPECT_EQ(heard, ClientOpening + Settings9600E72);
}

// What the server does once it has said its part.
enum class Then { Listens, Closes, Resets };

struct RefusalRow {
    std::string name;
    QByteArray server;  // what the server says as the client connects
    Then then;
    const char *failure;
};

const RefusalRow refusalRows[] = {
    {"ServerWontTakeBinary", b({IAC, DONT, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT}), Then::Listens,
     "the server refused binary transmission, without which every CR goes out as CR NUL and breaks the frames: set "
     "its port to Telnet with RFC 2217 (ser2net: telnet(rfc2217)), or to raw TCP and name it socket://HOST:PORT"},
    {"ServerWontSendBinary", b({IAC, DO, BINARY, IAC, WONT, BINARY}), Then::Listens,
     "the server refused binary transmission, without which every CR goes out as CR NUL and breaks the frames: set "
     "its port to Telnet with RFC 2217 (ser2net: telnet(rfc2217)), or to raw TCP and name it socket://HOST:PORT"},
    {"RawPortSaysNothing", {}, Then::Listens,
     "the server did not answer the Telnet negotiation within the time-out: a port in raw TCP mode is named "
     "socket://HOST:PORT"},
    {"BusyPortAfterNegotiation", ServerAgrees + "Port already in use\r\n", Then::Closes,
     "the peer closed the connection, saying: Port already in use"},
    // Its words may still be on their way when the client's answer to a
    // request finds the connection reset.
    {"BusyPortResetAfterItsWords", b({IAC, WILL, ECHO}) + ServerAgrees + "Port already in use\r\n", Then::Resets,
     "the peer closed the connection, saying: Port already in use"},
    {"BusyDeviceAfterNegotiation", ServerAgrees + "Port's device already in use\r\n", Then::Closes,
     "the peer closed the connection, saying: Port's device already in use"},
};

class Rfc2217Refusal : public Rfc2217LineTest, public testing::WithParamInterface<RefusalRow>
{
};

// A line the server will not carry frames on is not opened, and says why;
// nothing of the line's settings goes out on it.
TEST_P(Rfc2217Refusal, NotOpenedWithTheCauseNamed)
{
    const RefusalRow &row = GetParam();
    serve([&] {
        server.send(row.server);
        if (row.then == Then::Listens) {
            heard = server.receive(AllItSays);
            return;
        }
        server.receive(ClientOpening.size());
        if (row.then == Then::Closes)
            server.closeConnection();
        else
            server.resetConnection();
    });
    Rfc2217Line line(logged.logs());
    EXPECT_FALSE(line.open(settingsFor(server.port(), 300)));
    EXPECT_FALSE(line.isConnected());
    EXPECT_EQ(line.failureText(), QString::fromLatin1(row.failure));
    line.close();
    far.join();
    if (row.then == Then::Listens) {
        EXPECT_EQ(heard, ClientOpening);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Rfc2217Refusal, testing::ValuesIn(refusalRows), RowName());

TEST_F(Rfc2217LineTest, ServerWithoutComPortIsUsedAsItIsSetWithAWarning)
{
    serve([&] {
        server.send(b({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, COMPORT}));
        heard = server.receive(AllItSays);
    });
    Rfc2217Line line(logged.logs());
    ASSERT_TRUE(line.open(settingsFor(server.port())));
    EXPECT_EQ(logged.warnings,
              QStringList{port() + ": the server did not agree to the COM-PORT-OPTION: its line runs as its own "
                                   "port is set, not as this device is; set them alike there"});
    line.close();
    far.join();
    EXPECT_EQ(heard, ClientOpening);
}

} // namespace
