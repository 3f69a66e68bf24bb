#include "serial/networklock.h"

#include "serial/kernellocks.h"
#include "serial/lockwait.h"
#include "serial/systemerrortext.h"

#include <atomic>
#include <cerrno>

#include <arpa/inet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char namePrefix[] = "LCK..tcp_";
// Readable to all, so that every user's programs can open it to take it.
const mode_t fileMode = 0644;
// Each time the lock is had on a file that is no longer under its name, a
// holder let go meanwhile and the name has a new file; past these rounds
// the port is taken for busy.
const int takeRounds = 16;

std::atomic<bool> folderNoted{false};

QString folderNote(const QString &folder, int error)
{
    return QStringLiteral("No lock files in ") + folder + QStringLiteral(" (") + systemMessage(error) +
        QStringLiteral("): device server ports are not held against other programs of this machine");
}

} // namespace

NetworkLock::NetworkLock(const QString &folder) : lockFolder(folder)
{
}

NetworkLock::~NetworkLock()
{
    release();
}

QString NetworkLock::nameFor(const QByteArray &address, quint16 port)
{
    const int family = address.size() == 4 ? AF_INET : address.size() == 16 ? AF_INET6 : AF_UNSPEC;
    char text[INET6_ADDRSTRLEN] = {};
    if (family == AF_UNSPEC || !inet_ntop(family, address.constData(), text, sizeof text))
        return QString();
    return QLatin1String(namePrefix) + QString::fromLatin1(text).replace(QLatin1Char(':'), QLatin1Char('_')) +
        QLatin1Char('_') + QString::number(port);
}

NetworkLock::Outcome NetworkLock::take(const QByteArray &address, quint16 port, qint64 deadlineNs)
{
    release();
    errorText.clear();
    note.clear();
    const QString name = nameFor(address, port);
    if (name.isEmpty()) {
        errorText = systemErrorText(EAFNOSUPPORT, "inet_ntop");
        return Outcome::Failed;
    }
    filePath = lockFolder + QLatin1Char('/') + name;
    for (int round = 0; round < takeRounds; ++round) {
        const Opened opened = openFile();
        if (opened != Opened::Open)
            return opened == Opened::NoFolder ? Outcome::NoFolder : Outcome::Failed;
        const int error = LockWait::flockUntil(fd, deadlineNs);
        if (error != 0)
            return refuse(error);
        if (stillNamed()) {
            held = true;
            heldBy = getpid();
            return Outcome::Taken;
        }
        closeFile();
    }
    errorText = UucpLock::busyText(filePath, 0);
    return Outcome::Busy;
}

// Opened before it is made: in a folder where only owners may remove their
// files (the sticky /run/lock) the system may refuse an open that could
// create a file that another user made (fs.protected_regular), though it
// lets that file be read, and flock needs no more.
NetworkLock::Opened NetworkLock::openFile()
{
    const QByteArray path = filePath.toLocal8Bit();
    for (;;) {
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd >= 0)
            return Opened::Open;
        if (errno != ENOENT)
            return cannotOpen(errno, "open of");
        fd = ::open(path.constData(), O_RDONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, fileMode);
        if (fd >= 0) {
            // The umask may have taken the others' read permission away.
            fchmod(fd, fileMode);
            return Opened::Open;
        }
        if (errno != EEXIST)
            return cannotOpen(errno, "creation of");
    }
}

// Where the folder itself is gone or not ours to write, the port is used
// without a lock, as a serial port is then held with flock alone; any other
// error fails the call.
NetworkLock::Opened NetworkLock::cannotOpen(int error, const char *call)
{
    const QByteArray folder = lockFolder.toLocal8Bit();
    if (UucpLock::folderUnusable(error) && faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
        if (!folderNoted.exchange(true))
            note = folderNote(lockFolder, error);
        return Opened::NoFolder;
    }
    errorText = systemErrorText(error, call, filePath);
    return Opened::Failed;
}

// The kernel knows who holds the lock, whatever the file says.
NetworkLock::Outcome NetworkLock::refuse(int error)
{
    const bool busy = error == EWOULDBLOCK;
    struct stat file;
    if (busy)
        errorText = UucpLock::busyText(filePath, fstat(fd, &file) == 0 ? KernelLocks::on(file).holder : 0);
    else
        errorText = systemErrorText(error, "flock of", filePath);
    closeFile();
    return busy ? Outcome::Busy : Outcome::Failed;
}

bool NetworkLock::stillNamed() const
{
    struct stat opened;
    struct stat named;
    return fstat(fd, &opened) == 0 && lstat(filePath.toLocal8Bit().constData(), &named) == 0 &&
           opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
}

// Removed while still held, so that a waiter that gets the lock on it next
// finds it gone from its name. Another user's file in a sticky folder stays
// (we may not remove it), which is no harm: the next taker locks it again.
void NetworkLock::release()
{
    if (held && heldBy == getpid() && stillNamed())
        unlink(filePath.toLocal8Bit().constData());
    held = false;
    closeFile();
}

void NetworkLock::closeFile()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}
