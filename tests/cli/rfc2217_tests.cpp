// The program on a port whose device server is told the line's settings:
// a real ser2net with a Telnet accepter and RFC 2217 in front of the test's
// simulated PLC, which answers only a line set to 19200 baud, while ser2net
// opens it at 9600. A test that cannot start ser2net fails.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "serial/tcpsocket.h"
#include "serial/transport.h"
#include "tests/support/qtprinters.h"
#include "tests/support/ser2net.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 NsPerMs = 1000000;

class Rfc2217Cli : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        plc.setAnswerOnlyAtBaud(19200);
        ASSERT_TRUE(server.start(plc.devicePath())) << server.errorText().toStdString();
    }

    QStringList onServer(QStringList arguments) const
    {
        arguments.insert(1, QStringLiteral("--port"));
        arguments.insert(2, server.portText());
        return arguments;
    }

    Ser2net server{Ser2net::Accepter::Rfc2217};
};

TEST_F(Rfc2217Cli, ReadsThroughTheServerAtTheBaudItWasTold)
{
    plc.setWord('D', 100, 0xFFD6);
    plc.setWord('H', 5, 0x0008);
    const ProgramRun read = runHostlink(onServer({"read", "--baud", "19200", "--verbose", "DM100:int16", "HR5.3:bool"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 0) << read.err.toStdString();
    const QMap<QString, QString> values = tableValues(read.outLines(), 0);
    EXPECT_EQ(values.value("DM100:int16"), "-42");
    EXPECT_EQ(values.value("HR5.3:bool"), "1");
    EXPECT_TRUE(read.err.contains(server.portText() + ": the server set 19200 baud, 7 data bits, even parity, 2 stop "
                                                      "bits\n"))
        << read.err.toStdString();
}

// The line settings are the program's to try, as on a serial port.
TEST_F(Rfc2217Cli, ScansTheLineSettingsThroughTheServer)
{
    plc.setWord('D', 0, 42);
    const ProgramRun scan = runHostlink(onServer({"scan", "--units", "0-0", "--line", "--timeout", "100"}));
    ASSERT_TRUE(scan.finished);
    EXPECT_EQ(scan.exitStatus, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.startsWith("unit 0 answered at 19200 baud 7E2: DM0 = 42\n")) << scan.out.toStdString();
}

TEST_F(Rfc2217Cli, PointsAnUnansweredReadToTheLineSettings)
{
    const ProgramRun read = runHostlink(onServer({"read", "--timeout", "100", "DM100:int16"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    EXPECT_EQ(read.err, "hostlink: no answer: check the unit number (0) and the line settings (9600 baud 7E2), or "
                        "let 'hostlink scan --port " + server.portText() + " --line' find them\n");
}

// ser2net tells a second client after its Telnet negotiation that the port
// is another's: the program names its words and the next step.
TEST_F(Rfc2217Cli, SaysAnotherClientHoldsTheServersPort)
{
    TcpSocket holder;
    ASSERT_TRUE(holder.connect(QStringLiteral("127.0.0.1"), server.port(), Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(holder.sendAll("@00MS5E*\r", 9, Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(plc.waitForCommands(1, 10000));

    const ProgramRun read = runHostlink(onServer({"read", "--baud", "19200", "DM100:int16"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    EXPECT_TRUE(read.out.contains("device error: Error initializing serial port: the peer closed the connection, "
                                  "saying: Port already in use ("))
        << read.out.toStdString();
    EXPECT_EQ(read.err, "hostlink: another client holds the device server's port, which serves one client at a "
                        "time: end that client's connection, then try again\n");
}

} // namespace
