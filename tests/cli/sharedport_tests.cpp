// Programs that share one port: each call holds the port's lock, traced or
// not, so no program reads another's answers or writes between another's
// read and write of a word.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "serial/uucplock.h"
#include "tests/support/pseudoterminal.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <ostream>

#include <sys/file.h>
#include <unistd.h>

namespace {

struct SharingRow {
    const char *name;
    bool firstTraced;
    bool secondTraced;
};

void PrintTo(const SharingRow &row, std::ostream *out)
{
    *out << row.name;
}

// At the line's speed, so that the two programs' exchanges take long
// enough to meet.
class SharedPort : public CliTest, public ::testing::WithParamInterface<SharingRow>
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        plc.setBaud(9600);
        plc.setPaceCommands(true);
    }

    QStringList program(bool traced, const QStringList &arguments) const
    {
        QStringList all = onPlc(arguments) + QStringList({QStringLiteral("--timeout"), QStringLiteral("3000")});
        if (traced)
            all.append(QStringLiteral("--trace"));
        return all;
    }
};

// Each program's items are words of its own, the one program's all 0x1111,
// the other's all 0x2222: a word of the other kind is an answer taken from
// the other program.
TEST_P(SharedPort, ProgramsReadOnlyTheirOwnWords)
{
    for (int word = 0; word < 20; ++word) {
        plc.setWord('D', 100 + word, 0x1111);
        plc.setWord('D', 200 + word, 0x2222);
    }
    QProcess first;
    QProcess second;
    first.start(QStringLiteral(HOSTLINK_PROGRAM), program(GetParam().firstTraced, {"read", "DM100:int16*20"}));
    second.start(QStringLiteral(HOSTLINK_PROGRAM), program(GetParam().secondTraced, {"read", "DM200:int16*20"}));
    ASSERT_TRUE(first.waitForFinished(30000));
    ASSERT_TRUE(second.waitForFinished(30000));
    const struct {
        QProcess *process;
        int firstWord;
        const char *value;
    } runs[] = {{&first, 100, "4369"}, {&second, 200, "8738"}};
    for (const auto &run : runs) {
        SCOPED_TRACE(run.firstWord);
        EXPECT_EQ(run.process->exitCode(), 0) << run.process->readAllStandardError().toStdString();
        const QMap<QString, QString> values =
            tableValues(QString::fromUtf8(run.process->readAllStandardOutput()).split('\n'), 0);
        ASSERT_EQ(values.size(), 20);
        for (int word = 0; word < 20; ++word)
            EXPECT_EQ(values.value(QStringLiteral("DM%1:int16").arg(run.firstWord + word)), fmt(run.value)) << word;
    }
}

// Each bit is a read of the word and a write of it back, so a program that
// came between the two would write back a word without the other's bit.
TEST_P(SharedPort, ProgramsWritingBitsOfOneWordLoseNone)
{
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        plc.setWord('H', 10, 0);
        QStringList low = {QStringLiteral("write")};
        QStringList high = low;
        for (int bit = 0; bit < 8; ++bit) {
            low.append(QStringLiteral("HR10.%1:bool=1").arg(bit));
            high.append(QStringLiteral("HR10.%1:bool=1").arg(bit + 8));
        }
        QProcess first;
        QProcess second;
        first.start(QStringLiteral(HOSTLINK_PROGRAM), program(GetParam().firstTraced, low));
        second.start(QStringLiteral(HOSTLINK_PROGRAM), program(GetParam().secondTraced, high));
        ASSERT_TRUE(first.waitForFinished(30000));
        ASSERT_TRUE(second.waitForFinished(30000));
        EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
        EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
        EXPECT_EQ(plc.word('H', 10), 0xFFFF);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, SharedPort,
                         ::testing::Values(SharingRow{"TwoPlain", false, false},
                                           SharingRow{"TracedAndPlain", true, false},
                                           SharingRow{"BothTraced", true, true}),
                         RowName());

// The port locked by the test process, as another program would hold it.
class LockedPort : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        holder = openTerminal(plc.devicePath());
        ASSERT_GE(holder, 0);
        ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    }
    void TearDown() override
    {
        if (holder >= 0)
            close(holder);
    }

    // What a call that found the port locked says, naming this process.
    QString lockedCause() const
    {
        // The name the system shows for this process: under an emulator, the emulator's.
        QFile comm(QStringLiteral("/proc/%1/comm").arg(getpid()));
        EXPECT_TRUE(comm.open(QIODevice::ReadOnly));
        const QString name = QString::fromLocal8Bit(comm.readAll()).trimmed();
        return QStringLiteral("hostlink: %1: Error 11 from flock: the port is in use by another process: "
                              "process %2 (%3)\n")
            .arg(plc.devicePath())
            .arg(getpid())
            .arg(name);
    }

    int holder = -1;
};

// The cause, which the plugin gives only to its log, is said by default,
// with the process that holds the lock.
TEST_F(LockedPort, FailsTheCallTracedOrNotWithNothingSentAndSaysWhoHoldsIt)
{
    const QString cause = lockedCause();
    for (const QStringList &extra : {QStringList(), QStringList({QStringLiteral("--trace")})}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const ProgramRun run = runHostlink(onPlc({"read", "--timeout", "200", "DM100:int16"}) + extra);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 2) << run.err.toStdString();
        EXPECT_TRUE(run.outLines().value(2).startsWith("device error: Error initializing serial port (" +
                                                        plc.devicePath() + ", "))
            << run.out.toStdString();
        EXPECT_EQ(run.err, cause);
    }
    EXPECT_EQ(plc.commandCount(), 0);
}

// A traced call waits for the lock as any call does, and sends nothing
// until it has it.
TEST_F(LockedPort, ATracedCallWaitsForTheLockWithinItsTimeOut)
{
    plc.setWord('D', 100, 5);
    RunningHostlink read(onPlc({"read", "--trace", "--timeout", "3000", "DM100:int16"}));
    ASSERT_TRUE(read.started());
    // The plugin opens the port, then waits for its lock.
    ASSERT_TRUE(read.waitUntilItHasOpen(plc.devicePath()));
    EXPECT_FALSE(plc.waitForCommands(1, 300));
    close(holder);
    holder = -1;
    const ProgramRun end = read.finish();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitStatus, 0) << end.err.toStdString();
    EXPECT_EQ(tableValues(end.outLines(), 0).value("DM100:int16"), "5");
    EXPECT_EQ(plc.commandCount(), FirstItemCommand + 1);
}

// A program that waits for the lock has the port open without one until it
// gets it, and reads nothing meanwhile: a program that starts beside it
// does not warn of it, while the lock stays held throughout.
TEST_F(LockedPort, AProgramWaitingForTheLockIsNoSharer)
{
    plc.setWord('D', 100, 5);
    RunningHostlink waiter(onPlc({"read", "--timeout", "30000", "DM100:int16"}));
    ASSERT_TRUE(waiter.started());
    ASSERT_TRUE(waiter.waitUntilItHasOpen(plc.devicePath()));

    const ProgramRun beside = runHostlink(onPlc({"read", "--timeout", "300", "DM100:int16"}));
    ASSERT_TRUE(beside.finished);
    EXPECT_EQ(beside.exitStatus, 2) << beside.err.toStdString();
    EXPECT_EQ(beside.err, lockedCause());

    close(holder);
    holder = -1;
    const ProgramRun end = waiter.finish();
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitStatus, 0) << end.err.toStdString();
    EXPECT_EQ(tableValues(end.outLines(), 0).value("DM100:int16"), "5");
}

// A program that holds the port through its lock file, as minicom does: it
// has the port open, and its id is in the file.
class LockFilePort : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        lockFile = UucpLock::defaultFolder() + QLatin1Char('/') + UucpLock::nameFor(plc.devicePath());
        ASSERT_FALSE(QFile::exists(lockFile));
        holder.setStandardInputFile(plc.devicePath());
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        ASSERT_TRUE(holder.waitForStarted(5000));
        QFile file(lockFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(holder.processId()).rightJustified(10, ' ') + '\n');
    }
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(5000);
        QFile::remove(lockFile);
    }

    QString lockFile;
    QProcess holder;
};

// The port is busy, the program names the holder as it names one that holds
// flock, and does not warn of it as of a reader without a lock. Once the
// holder has gone, its file is stale and the port is used again.
TEST_F(LockFilePort, FailsTheCallTracedOrNotAndNamesTheHolderThenServesOnceItIsGone)
{
    plc.setWord('D', 100, 5);
    const QString cause = QStringLiteral("hostlink: %1: Lock file %2: the port is in use by another process: "
                                         "process %3 (sleep)\n")
                              .arg(plc.devicePath(), lockFile)
                              .arg(holder.processId());
    for (const QStringList &extra : {QStringList(), QStringList({QStringLiteral("--trace")})}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const ProgramRun run = runHostlink(onPlc({"read", "--timeout", "200", "DM100:int16"}) + extra);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 2) << run.err.toStdString();
        EXPECT_EQ(run.err, cause);
    }
    EXPECT_EQ(plc.commandCount(), 0);

    holder.kill();
    holder.waitForFinished(5000);
    const ProgramRun after = runHostlink(onPlc({"read", "--timeout", "200", "DM100:int16"}));
    ASSERT_TRUE(after.finished);
    EXPECT_EQ(after.exitStatus, 0) << after.err.toStdString();
    EXPECT_EQ(tableValues(after.outLines(), 0).value("DM100:int16"), "5");
    EXPECT_FALSE(QFile::exists(lockFile));
}

// A program that takes no lock, neither flock nor a lock file: while it has
// the port open, it reads answers meant for the plugin. The simulated PLC's own hold of its terminal side, the far
// end of the line, is no such reader.
TEST_F(CliTest, WarnsOfAnotherProcessThatHasThePortOpenWithoutALock)
{
    const ProgramRun alone = runHostlink(onPlc({"read", "DM100:int16"}));
    EXPECT_EQ(alone.exitStatus, 0);
    EXPECT_EQ(alone.err, QString());

    QProcess reader;
    reader.setStandardInputFile(plc.devicePath());
    reader.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(reader.waitForStarted(5000));
    const qint64 readerId = reader.processId();
    const ProgramRun shared = runHostlink(onPlc({"read", "DM100:int16"}));
    reader.kill();
    reader.waitForFinished(5000);
    EXPECT_EQ(shared.exitStatus, 0);
    EXPECT_TRUE(shared.err.startsWith(QStringLiteral("hostlink: warning: %1 is also open in process %2 (sleep) "
                                                     "without a lock")
                                          .arg(plc.devicePath())
                                          .arg(readerId)))
        << shared.err.toStdString();
}

} // namespace
