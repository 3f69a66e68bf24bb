// A device's lock file in a folder of the test's own: its name, what it
// holds, and who may take it from whom.

#include "serial/uucplock.h"

#include "tests/serial/lockfiles.h"

#include "pty.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// As a file left by a writer long gone, past the time a writer that is not
// atomic may take between making its file and writing its id.
bool makeOld(const QString &path)
{
    const timeval past[2] = {{1000000000, 0}, {1000000000, 0}};
    return utimes(path.toLocal8Bit().constData(), past) == 0;
}

// The id of a process that has exited and been waited for.
pid_t exitedProcess()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    return child > 0 && waitpid(child, nullptr, 0) == child ? child : 0;
}

class LockFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_TRUE(pty.isOpen());
    }

    QString lockPath() const { return folder.filePath(UucpLock::nameFor(pty.slavePath())); }
    QStringList files() const { return QDir(folder.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir folder;
    Pty pty;
};

// --- The name -------------------------------------------------------------

struct NameRow {
    const char *name;
    const char *path;
    const char *lockName;
};

void PrintTo(const NameRow &row, std::ostream *out)
{
    *out << row.name;
}

const NameRow nameRows[] = {
    {"UsbAdapter", "/dev/ttyUSB0", "LCK..ttyUSB0"},
    {"PseudoTerminal", "/dev/pts/3", "LCK..pts_3"},
    {"FolderBelowDev", "/dev/serial/by-path/hostlink-no-such-port", "LCK..serial_by-path_hostlink-no-such-port"},
    {"OutsideDev", "/srv/hostlink-no-such-folder/ttyV0", "LCK..srv_hostlink-no-such-folder_ttyV0"},
    {"NotAbsolute", "hostlink-no-such-port", ""},
};

class LockName : public ::testing::TestWithParam<NameRow>
{
};

TEST_P(LockName, IsTheDeviceBelowDevWithSlashesMadeUnderscores)
{
    EXPECT_EQ(UucpLock::nameFor(QString::fromLatin1(GetParam().path)), QString::fromLatin1(GetParam().lockName));
}

INSTANTIATE_TEST_SUITE_P(Rows, LockName, ::testing::ValuesIn(nameRows), RowName());

// A link (udev's /dev/serial/by-id/..., socat's in /tmp) names the device it
// leads to, as every other program that locks the device sees it.
TEST_F(LockFolder, ALinkIsNamedAfterTheDeviceItLeadsTo)
{
    ASSERT_TRUE(pty.slavePath().startsWith(QLatin1String("/dev/pts/")));
    const QString ptyName = QStringLiteral("LCK..pts_") + pty.slavePath().section(QLatin1Char('/'), -1);
    const QString link = folder.filePath(QStringLiteral("ttyV0"));
    const QString linkToLink = folder.filePath(QStringLiteral("plc"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    ASSERT_TRUE(QFile::link(QStringLiteral("ttyV0"), linkToLink));

    EXPECT_EQ(UucpLock::nameFor(pty.slavePath()), ptyName);
    EXPECT_EQ(UucpLock::nameFor(link), ptyName);
    EXPECT_EQ(UucpLock::nameFor(linkToLink), ptyName);
}

// --- Taking and giving back -----------------------------------------------

// Other programs read the file while it is held: it is complete and
// readable from the moment it has its name, and nothing else is left in
// the folder.
TEST_F(LockFolder, TakenFileHoldsOurIdAsOtherProgramsReadItAndGoesOnRelease)
{
    UucpLock lock(folder.path());
    ASSERT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::Taken) << lock.errorText.toStdString();
    EXPECT_TRUE(lock.isHeld());
    EXPECT_EQ(lock.filePath, lockPath());
    EXPECT_EQ(contentOf(lockPath()), lockText(getpid()));
    EXPECT_EQ(files(), QStringList(UucpLock::nameFor(pty.slavePath())));
    struct stat status;
    ASSERT_EQ(stat(lockPath().toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
    EXPECT_EQ(lock.holderOf(pty.slavePath()), getpid());

    lock.release();
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(files(), QStringList());
}

TEST_F(LockFolder, DestroyedOrMovedFromLockGivesBackOnce)
{
    {
        UucpLock first(folder.path());
        ASSERT_EQ(first.take(pty.slavePath()), UucpLock::Outcome::Taken);
        UucpLock moved(std::move(first));
        first.release();
        EXPECT_TRUE(QFile::exists(lockPath())) << "the moved-from lock removed the file";
    }
    EXPECT_EQ(files(), QStringList());
}

// A file that someone put in place of ours (an operator who removed ours)
// is theirs: giving ours back leaves it.
TEST_F(LockFolder, ReleaseLeavesAFileThatReplacedOurs)
{
    UucpLock lock(folder.path());
    ASSERT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::Taken);
    // Made before ours goes, so that it cannot have our file's inode.
    const QString theirs = folder.filePath(QStringLiteral("theirs"));
    ASSERT_TRUE(writeFile(theirs, lockText(1)));
    ASSERT_EQ(rename(theirs.toLocal8Bit().constData(), lockPath().toLocal8Bit().constData()), 0);
    lock.release();
    EXPECT_EQ(contentOf(lockPath()), lockText(1));
}

// --- A file that is there already -----------------------------------------

struct HeldRow {
    const char *name;
    const char *format; // %1: the holder's id, right-aligned in width
    int width;
};

void PrintTo(const HeldRow &row, std::ostream *out)
{
    *out << row.name;
}

const HeldRow heldRows[] = {
    {"FileSystemHierarchyForm", "%1\n", 10},
    {"WithProgramAndUser", "%1 minicom operator\n", 10},
    {"Unpadded", "%1\n", 0},
    {"NoNewline", "%1", 0},
};

class LiveHolder : public LockFolder, public ::testing::WithParamInterface<HeldRow>
{
protected:
    void TearDown() override
    {
        holder.kill();
        holder.waitForFinished(5000);
    }

    QProcess holder;
};

// The file of a process that still runs keeps the port busy, and the text
// names the process; the file is left as it was.
TEST_P(LiveHolder, KeepsThePortBusyAndIsNamed)
{
    holder.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(holder.waitForStarted(5000));
    const qint64 pid = holder.processId();
    const QByteArray content = QString::fromLatin1(GetParam().format).arg(pid, GetParam().width).toLatin1();
    ASSERT_TRUE(writeFile(lockPath(), content));

    UucpLock lock(folder.path());
    EXPECT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::Busy);
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(lock.errorText, QStringLiteral("Lock file %1: the port is in use by another process: process %2 (sleep)")
                                  .arg(lockPath())
                                  .arg(pid));
    EXPECT_EQ(lock.holderOf(pty.slavePath()), pid);
    EXPECT_EQ(contentOf(lockPath()), content);
    EXPECT_EQ(files(), QStringList(UucpLock::nameFor(pty.slavePath())));
}

INSTANTIATE_TEST_SUITE_P(Rows, LiveHolder, ::testing::ValuesIn(heldRows), RowName());

struct StaleRow {
    const char *name;
    const char *content; // {gone}: a process that has exited; {self}: this process
};

void PrintTo(const StaleRow &row, std::ostream *out)
{
    *out << row.name;
}

const StaleRow staleRows[] = {
    {"ProcessGone", "{gone}\n"},
    {"Empty", ""},
    {"NoNumber", "minicom\n"},
    {"NumberRunOn", "{self}x\n"},
    {"BinaryId", "\x01\x02\x00\x00"},
    {"IdTooLarge", "99999999999\n"},
    // Our own objects remove their files when they let go: one with our id
    // that none of them holds was left by an earlier process of that id.
    {"OurIdHeldByNoneOfUs", "{self}\n"},
};

class StaleFile : public LockFolder, public ::testing::WithParamInterface<StaleRow>
{
};

TEST_P(StaleFile, IsRemovedAndTheLockTaken)
{
    const pid_t gone = exitedProcess();
    ASSERT_GT(gone, 0);
    const QByteArray content = QByteArray(GetParam().content)
                                   .replace("{gone}", QByteArray::number(gone))
                                   .replace("{self}", QByteArray::number(getpid()));
    ASSERT_TRUE(writeFile(lockPath(), content));
    ASSERT_TRUE(makeOld(lockPath()));

    UucpLock lock(folder.path());
    EXPECT_EQ(lock.holderOf(pty.slavePath()), 0);
    ASSERT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::Taken) << lock.errorText.toStdString();
    EXPECT_EQ(contentOf(lockPath()), lockText(getpid()));
    EXPECT_EQ(files(), QStringList(UucpLock::nameFor(pty.slavePath())));
}

INSTANTIATE_TEST_SUITE_P(Rows, StaleFile, ::testing::ValuesIn(staleRows), RowName());

// A program that makes its file and writes its id after has an empty file
// for a moment: a fresh one is not taken from it.
TEST_F(LockFolder, AFreshFileWithoutAnIdIsBusy)
{
    ASSERT_TRUE(writeFile(lockPath(), QByteArray()));
    UucpLock lock(folder.path());
    EXPECT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::Busy);
    EXPECT_EQ(lock.errorText, QStringLiteral("Lock file %1: the port is in use by another process").arg(lockPath()));
    EXPECT_EQ(contentOf(lockPath()), QByteArray());
}

// Two callers of one process on one device: the second waits for the
// first, as it does at flock, and finds nothing left once the first is done.
TEST_F(LockFolder, ASecondTakerOfThisProcessWaitsForTheFirst)
{
    UucpLock first(folder.path());
    UucpLock second(folder.path());
    ASSERT_EQ(first.take(pty.slavePath()), UucpLock::Outcome::Taken);
    EXPECT_EQ(second.take(pty.slavePath()), UucpLock::Outcome::Busy);
    const QString self = QString::fromLocal8Bit(contentOf(QStringLiteral("/proc/self/comm")).trimmed());
    EXPECT_TRUE(second.errorText.endsWith(QStringLiteral(": process %1 (%2)").arg(getpid()).arg(self)))
        << second.errorText.toStdString();
    first.release();
    EXPECT_EQ(second.take(pty.slavePath()), UucpLock::Outcome::Taken);
    EXPECT_EQ(contentOf(lockPath()), lockText(getpid()));
}

// --- A folder that cannot be used -----------------------------------------

TEST_F(LockFolder, AMissingFolderKeepsNoFileAndIsNotedOnceInAProcess)
{
    const QString missing = folder.filePath(QStringLiteral("gone"));
    UucpLock lock(missing);
    EXPECT_EQ(lock.take(pty.slavePath()), UucpLock::Outcome::NoFolder);
    const QString firstNote = lock.note;
    EXPECT_FALSE(lock.isHeld());
    EXPECT_EQ(UucpLock(missing).take(pty.slavePath()), UucpLock::Outcome::NoFolder);
    UucpLock again(missing);
    again.take(pty.slavePath());
    EXPECT_EQ(again.note, QString());
    // No other test of this program meets a folder it cannot use.
    EXPECT_EQ(firstNote, QStringLiteral("No lock files in %1 (No such file or directory): serial ports are held "
                                        "with flock alone")
                             .arg(missing));
    EXPECT_EQ(files(), QStringList());
}

// Another user's stale file in a folder where only owners may remove
// theirs (the sticky /run/lock): the port is not taken behind its back.
// Tried in a child that is not root, which may remove any file.
TEST_F(LockFolder, AStaleFileThatCannotBeRemovedFailsWithTheCause)
{
    ASSERT_TRUE(writeFile(lockPath(), "0x\n"));
    ASSERT_TRUE(makeOld(lockPath()));
    ASSERT_EQ(chmod(folder.path().toLocal8Bit().constData(), 0555), 0);
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const uid_t nobody = 65534;
        if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(100);
        UucpLock lock(folder.path());
        const int outcome = int(lock.take(pty.slavePath()));
        const QByteArray text = lock.errorText.toUtf8();
        _exit(write(pipeFds[1], text.constData(), size_t(text.size())) == text.size() ? outcome : 101);
    }
    close(pipeFds[1]);
    QFile fromChild;
    ASSERT_TRUE(fromChild.open(pipeFds[0], QIODevice::ReadOnly, QFileDevice::AutoCloseHandle));
    const QString text = QString::fromUtf8(fromChild.readAll());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    chmod(folder.path().toLocal8Bit().constData(), 0700);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), int(UucpLock::Outcome::Failed)) << "100: no other user, 101: no text";
    EXPECT_EQ(text, QStringLiteral("Error 13 from unlink of the stale %1: Permission denied").arg(lockPath()));
    EXPECT_EQ(contentOf(lockPath()), QByteArray("0x\n"));
}

} // namespace
