// The program on a network port: through a real ser2net in raw mode in
// front of the test's simulated PLC, and against servers that refuse, are
// not there, turn a second client away, die in a call or break off an
// answer, and a port that another program of this machine holds. What it
// prints names the failure and the next step. A test that cannot start
// ser2net fails.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "serial/tcpsocket.h"
#include "serial/transport.h"
#include "serial/uucplock.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"
#include "tests/support/ser2net.h"
#include "tests/support/tcppeer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QRegularExpression>

#include <csignal>
#include <ostream>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 NsPerMs = 1000000;
// The settings a device error names, at the program's defaults.
const QString LineSuffix = QStringLiteral(", unit 0, 9600 baud 7E2, time-out 500 ms, blocks of 30 words)");
const QString WriteLineSuffix = QStringLiteral(", unit 0, 9600 baud 7E2, time-out 500 ms, blocks of 29 words)");

class DeviceServerCli : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        plc.setBaud(9600);
        ASSERT_TRUE(server.start(plc.devicePath())) << server.errorText().toStdString();
    }

    QStringList onServer(QStringList arguments) const
    {
        arguments.insert(1, QStringLiteral("--port"));
        arguments.insert(2, server.portText());
        return arguments;
    }

    Ser2net server;
};

// Each command makes its calls through the driver's own kind of line, one
// connection per call.
TEST_F(DeviceServerCli, ReadsWritesWatchesScansAndAsks)
{
    plc.setWord('H', 5, 0x0101);
    const ProgramRun write = runHostlink(onServer({"write", "DM100:int16=-42", "HR5.3:bool=1"}));
    ASSERT_TRUE(write.finished);
    EXPECT_EQ(write.exitStatus, 0) << write.out.toStdString() << write.err.toStdString();
    EXPECT_EQ(plc.word('D', 100), 0xFFD6);
    EXPECT_EQ(plc.word('H', 5), 0x0109);

    const ProgramRun read = runHostlink(onServer({"read", "DM100:int16", "HR5.3:bool"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 0) << read.err.toStdString();
    const QMap<QString, QString> values = tableValues(read.outLines(), 0);
    EXPECT_EQ(values.value("DM100:int16"), "-42");
    EXPECT_EQ(values.value("HR5.3:bool"), "1");

    const ProgramRun watch = runHostlink(onServer({"watch", "--count", "2", "--interval", "1", "DM100:int16"}));
    ASSERT_TRUE(watch.finished);
    EXPECT_EQ(watch.exitStatus, 0) << watch.err.toStdString();
    EXPECT_TRUE(watch.err.contains("2 rounds, 2 items answered, 0 time-outs, 0 errors")) << watch.err.toStdString();

    plc.setWord('D', 0, 42);
    const ProgramRun scan = runHostlink(onServer({"scan", "--units", "0-1", "--timeout", "100"}));
    ASSERT_TRUE(scan.finished);
    EXPECT_EQ(scan.exitStatus, 0) << scan.err.toStdString();
    EXPECT_TRUE(scan.out.startsWith("unit 0 answered at 9600 baud 7E2: DM0 = 42\n")) << scan.out.toStdString();

    const ProgramRun info = runHostlink(onServer({"info"}));
    ASSERT_TRUE(info.finished);
    EXPECT_EQ(info.exitStatus, 0) << info.err.toStdString();
    EXPECT_EQ(info.outLines().value(0), "model    CS/CJ (code 30)");
}

// Behind a device server the line's settings are the server's: a unit that
// does not answer points there, not to a scan of line settings.
TEST_F(DeviceServerCli, PointsAnUnansweredReadToTheServersSettings)
{
    const ProgramRun read = runHostlink(onServer({"read", "--unit", "5", "--timeout", "100", "DM100:int16"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    EXPECT_EQ(read.err, "hostlink: no answer: check the unit number (5) and the serial settings of the device "
                        "server's port (speed, parity, data and stop bits), which must be the unit's\n");
}

// The server's line runs at the server's settings whatever the program
// asks, so a scan of line settings asks the unit numbers once, at the
// settings given, and says why.
TEST_F(DeviceServerCli, ScansOnlyTheUnitNumbersWhenAskedForEveryLineSetting)
{
    const ProgramRun scan = runHostlink(onServer({"scan", "--line", "--units", "1-2", "--timeout", "100"}));
    ASSERT_TRUE(scan.finished);
    EXPECT_EQ(scan.exitStatus, 1) << scan.err.toStdString();
    EXPECT_EQ(scan.out, "no unit answered: units 1 to 2 at 1 line setting\n");
    EXPECT_TRUE(scan.err.startsWith("hostlink: the line settings of " + server.portText() +
                                    " are the device server's own: scanning unit numbers only\n"
                                    "hostlink: units 1 to 2 at 9600 baud 7E2, time-out 100 ms\n"))
        << scan.err.toStdString();
}

// The server hands its port to one client at a time and turns the program
// away with its own words, which the program reads as another client's hold.
TEST_F(DeviceServerCli, SaysAnotherClientHoldsTheServersPort)
{
    TcpSocket holder;
    ASSERT_TRUE(holder.connect(QStringLiteral("127.0.0.1"), server.port(), Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(holder.sendAll("@00MS5E*\r", 9, Transport::clockNs() + 10000 * NsPerMs));
    ASSERT_TRUE(plc.waitForCommands(1, 10000));

    const ProgramRun read = runHostlink(onServer({"read", "DM100:int16"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    EXPECT_EQ(read.outLines().value(2), "device error: Timeout: the line was lost: the peer closed the connection, "
                                        "saying: Port already in use (" + server.portText() + LineSuffix);
    EXPECT_EQ(read.err, "hostlink: another client holds the device server's port, which serves one client at a "
                        "time: end that client's connection, then try again\n");
}

// Another program of this machine on the server's port holds its lock
// (here the test): the program waits for it up to its time-out, sends
// nothing, and names the holder with the next step.
TEST_F(DeviceServerCli, WaitsForAnotherProgramOnTheServersPortAndNamesIt)
{
    const QString lockFile = UucpLock::defaultFolder() + QStringLiteral("/LCK..tcp_127.0.0.1_") +
                             QString::number(server.port());
    const int holder = open(lockFile.toLocal8Bit().constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(holder, 0) << lockFile.toStdString();
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    QFile comm(QStringLiteral("/proc/%1/comm").arg(getpid()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    const QString cause = QStringLiteral("Lock file %1: the port is in use by another process: process %2 (%3)")
                              .arg(lockFile)
                              .arg(getpid())
                              .arg(QString::fromLocal8Bit(comm.readAll()).trimmed());

    const ProgramRun read = runHostlink(onServer({"read", "DM100:int16"}));
    close(holder);
    QFile::remove(lockFile);
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    EXPECT_EQ(read.outLines().value(2), "device error: Error initializing serial port: " + cause + " (" +
                                            server.portText() + LineSuffix);
    EXPECT_EQ(read.err, "hostlink: " + server.portText() + ": " + cause + "; try again once it is done, or give a "
                        "longer --timeout than 500 ms to wait for it\n");
    EXPECT_EQ(plc.commandCount(), 0);
}

// The server dies while the program waits for an answer that the PLC does
// not give: the read ends then, says the next call connects again, and the
// next does once the server is back.
TEST_F(DeviceServerCli, ReadsAgainOnceADeadServerIsBack)
{
    plc.setWord('D', 100, 7);
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    // The status read that learns the echo and the marker come first.
    plc.setBehaviourFor(2, silent);
    RunningHostlink read(onServer({"read", "--timeout", "20000", "DM100:int16"}));
    ASSERT_TRUE(read.started());
    const bool commandCame = plc.waitForCommands(3, 20000);
    server.kill();
    const ProgramRun cut = read.finish(15000);
    ASSERT_TRUE(commandCame);
    ASSERT_TRUE(cut.finished) << "the read waited on for its time-out";
    EXPECT_EQ(cut.exitStatus, 2);
    EXPECT_TRUE(cut.outLines().value(2).startsWith("device error: Timeout: the line was lost: the connection was "))
        << cut.out.toStdString();
    EXPECT_TRUE(cut.err.startsWith("hostlink: the device server ")) << cut.err.toStdString();
    EXPECT_TRUE(cut.err.contains("the next call connects again")) << cut.err.toStdString();

    ASSERT_TRUE(server.restart()) << server.errorText().toStdString();
    const ProgramRun again = runHostlink(onServer({"read", "DM100:int16"}));
    ASSERT_TRUE(again.finished);
    EXPECT_EQ(again.exitStatus, 0) << again.out.toStdString() << again.err.toStdString();
    EXPECT_EQ(tableValues(again.outLines(), 0).value("DM100:int16"), "7");
}

// The server dies while a watch runs and comes back on its port: the
// rounds in between say what the line met, the refusal's advice is said
// once, and the same watch reads again by itself.
TEST_F(DeviceServerCli, WatchReadsAgainOnceADeadServerIsBack)
{
    plc.setWord('D', 100, 5);
    RunningHostlink watch(onServer({"watch", "--interval", "20", "DM100:int16"}));
    ASSERT_TRUE(watch.started());
    EXPECT_EQ(afterStamp(watch.nextLine()), "DM100:int16  5");

    server.kill();
    // A round that had the connection when the server died names the line
    // lost, and its item the command when that could not go out; every
    // round after it, while the server is gone, the refusal.
    const QString lost = QStringLiteral("device       error: Timeout: the line was lost: the connection was ");
    const QString unsent = QStringLiteral("DM100:int16  error: PLC: Command not sent");
    const QString refused = "device       error: Error initializing serial port: the connection was refused (" +
                            server.portText() + LineSuffix;
    QString shown = afterStamp(watch.nextLine());
    for (int line = 0; line < 2 && (shown == unsent || shown.startsWith(lost)); ++line)
        shown = afterStamp(watch.nextLine());
    EXPECT_EQ(shown, refused);

    plc.setWord('D', 100, 6);
    const int commands = plc.commandCount();
    ASSERT_TRUE(server.restart()) << server.errorText().toStdString();
    EXPECT_EQ(afterStamp(watch.nextLine()), "DM100:int16  6");
    EXPECT_EQ(afterStamp(watch.nextLine()), "device       ok");
    EXPECT_GT(plc.commandCount(), commands);

    const ProgramRun end = watch.stopWith(SIGTERM);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.err.count("hostlink: nothing takes connections at " + server.portText() + ": "), 1)
        << end.err.toStdString();
    const QRegularExpression tally(
        QStringLiteral("\\nhostlink: \\d+ rounds, (\\d+) items answered, \\d+ time-outs?, (\\d+) errors?\\n"));
    const QRegularExpressionMatch summary = tally.match(end.err);
    ASSERT_TRUE(summary.hasMatch()) << end.err.toStdString();
    EXPECT_GE(summary.captured(1).toInt(), 2) << "the reads before and after";
    EXPECT_GE(summary.captured(2).toInt(), 1) << "the refused rounds";
}

// A write whose answer the server broke off may have been done: the advice
// reads it back before it is written again.
TEST(DeviceServerBreakingOff, LeavesAWriteToBeReadBack)
{
    AnswerBreaker server;
    ASSERT_TRUE(server.start(7)) << server.errorText().toStdString();
    const QString port = QStringLiteral("socket://127.0.0.1:%1").arg(server.port());
    const ProgramRun write = runHostlink({"write", "--port", port, "DM5:int32=-2"});
    ASSERT_TRUE(write.finished);
    EXPECT_EQ(write.exitStatus, 2);
    EXPECT_TRUE(server.brokenCommand().startsWith("@00WD0005"));
    EXPECT_EQ(write.outLines().value(1), "DM5:int32  DM5      int32  error: Timeout: write not confirmed");
    EXPECT_EQ(write.outLines().value(2), "device error: Timeout reading: the line was lost: the connection was "
                                         "closed by the peer (" + port + WriteLineSuffix);
    EXPECT_EQ(write.err, "hostlink: the device server ended the connection in the call; the next call connects "
                         "again. If it keeps doing so, check its inactivity time-out and that no other client takes "
                         "its port over; a write may or may not be done: read it back with 'hostlink read --port " +
                             port + " --unit 0 DM5:int32' before writing again\n");
}

// The write's answer through the server begins, and its end comes long
// after the time-out: the advice points to the time-out and the server's
// line, and reads the write back before it is written again.
TEST_F(DeviceServerCli, PointsAnAnswerCutOffByTheTimeOutToTheServersLine)
{
    SimulatedPlc::Behaviour split;
    split.pieces = 2;
    split.gapMs = 3000;
    plc.setBehaviourFor(2, split); // after the status read and the marker
    const ProgramRun write = runHostlink(onServer({"write", "DM5:int32=-2"}));
    ASSERT_TRUE(write.finished);
    EXPECT_EQ(write.exitStatus, 2);
    EXPECT_EQ(write.outLines().value(1), "DM5:int32  DM5      int32  error: Timeout: write not confirmed");
    EXPECT_EQ(write.outLines().value(2), "device error: Timeout reading: an answer began to come back but had not "
                                         "ended by the time-out (" + server.portText() + WriteLineSuffix);
    EXPECT_EQ(write.err, "hostlink: an answer had not ended by the time-out: give a longer --timeout than 500 ms; "
                         "the wait allows for answers at 9600 baud, so if the device server's serial line (set in "
                         "the server) is slower, give its speed with --baud; a write may or may not be done: read it "
                         "back with 'hostlink read --port " + server.portText() + " --unit 0 DM5:int32' before "
                         "writing again\n");
}

struct UnreachableRow {
    const char *name;
    const char *host;
    const char *cause; // the device text's cause begins with it
    const char *advice; // %1: the port
};

void PrintTo(const UnreachableRow &row, std::ostream *out)
{
    *out << row.name;
}

const UnreachableRow unreachableRows[] = {
    {"Refused", "127.0.0.1", "the connection was refused",
     "nothing takes connections at %1: check the device server's address and port, and that the port is in TCP "
     "server mode (ser2net: a raw accepter on it)"},
    {"NoSuchHost", "nohost.invalid", "the host name was not found (",
     "the resolver does not know the host of %1: check the device server's name, or give its numeric address, "
     "which needs no resolver"},
};

class UnreachableServers : public ::testing::TestWithParam<UnreachableRow>
{
};

TEST_P(UnreachableServers, AreNamedWithTheNextStep)
{
    const UnreachableRow &row = GetParam();
    RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    const QString port = QStringLiteral("socket://%1:%2").arg(QLatin1String(row.host)).arg(refusing.port());
    const ProgramRun read = runHostlink({"read", "--port", port, "DM100:int16"});
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 2);
    const QString device = read.outLines().value(2);
    EXPECT_TRUE(device.startsWith("device error: Error initializing serial port: " + fmt(row.cause)))
        << device.toStdString();
    EXPECT_TRUE(device.endsWith(" (" + port + LineSuffix)) << device.toStdString();
    EXPECT_EQ(read.err, "hostlink: " + fmt(row.advice).arg(port) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, UnreachableServers, ::testing::ValuesIn(unreachableRows), RowName());

} // namespace
