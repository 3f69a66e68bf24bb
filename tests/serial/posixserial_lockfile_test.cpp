// The port's lock file, which programs that take no flock (minicom) honour:
// held while the port is open, given back on every way out, and a live one
// of another program keeps the port busy. The folder is the tests' own
// (UucpLock::defaultFolder(), as this program is linked).

#include "serial/posixserial.h"

#include "tests/serial/lockfiles.h"

#include "pty.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <climits>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QString lockFileOf(const QString &device)
{
    return UucpLock::defaultFolder() + QLatin1Char('/') + UucpLock::nameFor(device);
}

QString linkTarget(int fd)
{
    char target[PATH_MAX] = {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    if (readlink(link.constData(), target, sizeof target - 1) < 0)
        return QString();
    return QString::fromLocal8Bit(target);
}

class SerialLockFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty.isOpen());
        ASSERT_TRUE(QDir(UucpLock::defaultFolder()).exists()) << UucpLock::defaultFolder().toStdString();
        lockFile = lockFileOf(pty.slavePath());
        ASSERT_FALSE(QFile::exists(lockFile));
    }
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(5000);
        QFile::remove(lockFile);
    }

    Transport::Settings settings(int timeoutMs) const
    {
        Transport::Settings line;
        line.port = pty.slavePath();
        line.timeoutMs = timeoutMs;
        return line;
    }

    // A program that holds the port through its lock file, as minicom does.
    qint64 holdThroughLockFile()
    {
        holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
        if (!holder.waitForStarted(5000) || !writeFile(lockFile, lockText(holder.processId())))
            return 0;
        return holder.processId();
    }

    Pty pty;
    QString lockFile;
    QProcess holder;
};

// A process killed with -9 leaves its file: the port is taken all the same,
// and a second open after the first was closed finds nothing left.
TEST_F(SerialLockFile, HeldWhileOpenAndGoneAfterEveryClose)
{
    const pid_t killed = fork();
    ASSERT_GE(killed, 0);
    if (killed == 0)
        _exit(0);
    ASSERT_EQ(waitpid(killed, nullptr, 0), killed);
    ASSERT_TRUE(writeFile(lockFile, lockText(killed)));

    PosixSerial port(settings(1000));
    ASSERT_TRUE(port.isConnected()) << port.errorText.toStdString();
    EXPECT_EQ(contentOf(lockFile), lockText(getpid()));
    port.close();
    EXPECT_FALSE(QFile::exists(lockFile));

    ASSERT_TRUE(port.open(settings(1000))) << port.errorText.toStdString();
    EXPECT_EQ(contentOf(lockFile), lockText(getpid()));
    {
        PosixSerial moved(std::move(port));
    }
    EXPECT_FALSE(QFile::exists(lockFile));
}

TEST_F(SerialLockFile, ALiveLockFileOfAnotherProgramMakesThePortBusy)
{
    const qint64 pid = holdThroughLockFile();
    ASSERT_GT(pid, 0);
    const PosixSerial port(settings(20));
    EXPECT_FALSE(port.isConnected());
    EXPECT_EQ(port.errorText, QStringLiteral("Lock file %1: the port is in use by another process: process %2 (sleep)")
                                  .arg(lockFile)
                                  .arg(pid));
    EXPECT_EQ(contentOf(lockFile), lockText(pid));
}

// The holder is waited for within the time-out: the port is open (and its
// flock held) while the lock file is waited for, and once the holder has
// gone its file is stale and taken.
TEST_F(SerialLockFile, AHolderThatGoesWithinTheTimeOutIsWaitedFor)
{
    ASSERT_GT(holdThroughLockFile(), 0);
    const int fd = nextDescriptor();
    bool connected = false;
    std::thread opener([&] { connected = PosixSerial(settings(30000)).isConnected() && QFile::exists(lockFile); });
    QDeadlineTimer deadline(20000);
    while (linkTarget(fd) != pty.slavePath() && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool waiting = linkTarget(fd) == pty.slavePath();
    holder.kill();
    holder.waitForFinished(5000);
    opener.join();
    EXPECT_TRUE(waiting) << "the port was never opened";
    EXPECT_TRUE(connected);
    EXPECT_FALSE(QFile::exists(lockFile));
}

// An open that fails after the lock file was taken gives it back at once,
// not when the object goes: here a file that is no terminal, and a line
// asked for an RS-485 mode that it has not.
TEST_F(SerialLockFile, AFailedOpenGivesTheLockFileBack)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString notATerminal = scratch.filePath(QStringLiteral("ttyV0"));
    ASSERT_TRUE(writeFile(notATerminal, QByteArray()));
    Transport::Settings plainFile = settings(1000);
    plainFile.port = notATerminal;
    const PosixSerial file(plainFile);
    EXPECT_EQ(file.errorText, QStringLiteral("Error 25 from tcgetattr: Inappropriate ioctl for device"));
    EXPECT_FALSE(QFile::exists(lockFileOf(notATerminal)));

    Transport::Settings rs485 = settings(1000);
    rs485.rs485 = true;
    const PosixSerial line(rs485);
    EXPECT_FALSE(line.isConnected());
    EXPECT_TRUE(line.errorText.startsWith(QStringLiteral("RS-485 mode: "))) << line.errorText.toStdString();
    EXPECT_FALSE(QFile::exists(lockFile));
}

} // namespace
