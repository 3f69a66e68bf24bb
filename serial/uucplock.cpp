#include "serial/uucplock.h"

#include "serial/processtext.h"
#include "serial/systemerrortext.h"

#include <QSet>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char namePrefix[] = "LCK..";
const char devFolder[] = "/dev/";
// The file is written in full under a name of its own, then linked to the
// lock's name: a reader never sees it half written.
const char tempName[] = "/LTMP.XXXXXX";
const mode_t fileMode = 0644;
// A program that makes its file the old way (create, then write) leaves it
// empty for a moment; a file without an id younger than this may be its.
const qint64 youngFileNs = 1000000000;
// Rounds of removing a stale file and linking ours before another taker,
// who removed the same stale file, is left the lock.
const int takeRounds = 3;

const QLatin1String busyStart("Lock file ");
const QLatin1String busyWords(": the port is in use by another process");

QString folderNote(const QString &folder, int error)
{
    return QStringLiteral("No lock files in ") + folder + QStringLiteral(" (") + systemMessage(error) +
        QStringLiteral("): serial ports are held with flock alone");
}

std::atomic<bool> folderNoted{false};

// The lock files this process holds. Its mutex is held for a whole take or
// release, so that one thread never takes another's fresh file for stale.
struct HeldFiles {
    std::mutex mutex;
    QSet<QString> paths;
};

HeldFiles &heldFiles()
{
    static HeldFiles files;
    return files;
}

// "      4242\n", as the file system hierarchy has it; some programs add
// their name and user after the id. 0 for anything else (an old binary
// id, an empty file).
int pidIn(const char *text, ssize_t length)
{
    ssize_t i = 0;
    while (i < length && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    const ssize_t start = i;
    qint64 pid = 0;
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
        pid = pid * 10 + (text[i] - '0');
        if (pid > INT_MAX)
            return 0;
    }
    const bool ended = i == length || text[i] == '\n' || text[i] == ' ' || text[i] == '\t';
    return i > start && ended ? int(pid) : 0;
}

// A process we may not signal (another user's) is alive all the same.
bool isLive(int pid)
{
    return kill(pid, 0) == 0 || errno == EPERM;
}

qint64 nowNs()
{
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct LockFile {
    bool exists = false;
    bool readable = false;
    int pid = 0;
    bool young = false;
    dev_t device = 0;
    ino_t inode = 0;
};

LockFile readLockFile(const QString &path)
{
    LockFile file;
    const int fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        file.exists = errno != ENOENT;
        return file;
    }
    file.exists = true;
    struct stat status;
    char text[64];
    const ssize_t length = fstat(fd, &status) == 0 ? read(fd, text, sizeof text) : -1;
    close(fd);
    if (length < 0)
        return file;
    file.readable = true;
    file.pid = pidIn(text, length);
    file.young = nowNs() - (qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec) < youngFileNs;
    file.device = status.st_dev;
    file.inode = status.st_ino;
    return file;
}

enum class Seen { Absent, Held, Stale };

Seen judge(const LockFile &file, const QString &path)
{
    if (!file.exists)
        return Seen::Absent;
    if (!file.readable)
        return Seen::Held;
    if (file.pid == 0)
        return file.young ? Seen::Held : Seen::Stale;
    // Our own objects remove their files as they let go; a file with our id
    // that none of them holds was left by an earlier process of that id.
    if (file.pid == getpid())
        return heldFiles().paths.contains(path) ? Seen::Held : Seen::Stale;
    return isLive(file.pid) ? Seen::Held : Seen::Stale;
}

// Only the file that was judged is removed, not one that another taker
// linked in its place since; either way the name is looked at again.
bool removeStale(const QString &path, const LockFile &file, QString *errorText)
{
    struct stat now;
    const QByteArray name = path.toLocal8Bit();
    if (lstat(name.constData(), &now) != 0 || now.st_dev != file.device || now.st_ino != file.inode)
        return true;
    if (unlink(name.constData()) != 0 && errno != ENOENT) {
        const int error = errno;
        *errorText = systemErrorText(error, "unlink of the stale", path);
        return false;
    }
    return true;
}

bool writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0)
            errno = EIO;
        if (n <= 0)
            return false;
        text += n;
        length -= size_t(n);
    }
    return true;
}

struct TempFile {
    QByteArray name; // empty when it could not be made
    ino_t inode = 0;
    int error = 0;
};

// Our id, complete and readable to all, under a name of its own in folder.
// A file that could not be written whole is removed again.
TempFile writeTemp(const QString &folder)
{
    TempFile temp;
    QByteArray name = (folder + QLatin1String(tempName)).toLocal8Bit();
    const int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        temp.error = errno;
        return temp;
    }
    temp.name = name;
    char text[16];
    const int length = snprintf(text, sizeof text, "%10d\n", int(getpid()));
    struct stat status;
    if (!writeAll(fd, text, size_t(length)) || fchmod(fd, fileMode) != 0 || fstat(fd, &status) != 0)
        temp.error = errno;
    if (close(fd) != 0 && temp.error == 0)
        temp.error = errno;
    if (temp.error != 0)
        unlink(name.constData());
    else
        temp.inode = status.st_ino;
    return temp;
}

} // namespace

QString UucpLock::busyText(const QString &filePath, int pid)
{
    const QString text = busyStart + filePath + busyWords;
    return pid > 0 ? text + QStringLiteral(": ") + ProcessText::of(pid) : text;
}

bool UucpLock::isBusyText(const QString &text)
{
    return text.startsWith(busyStart) && text.contains(busyWords);
}

// Where a lock file cannot be made at all, the port is still held with
// flock, as it was before lock files were kept.
bool UucpLock::folderUnusable(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == ENOENT || error == ENOTDIR;
}

UucpLock::UucpLock(const QString &folder)
    : lockFolder(folder)
{
}

UucpLock::UucpLock(UucpLock &&other) noexcept
    : filePath(std::move(other.filePath)),
      errorText(std::move(other.errorText)),
      note(std::move(other.note)),
      lockFolder(std::move(other.lockFolder)),
      held(other.held),
      heldInode(other.heldInode),
      heldBy(other.heldBy)
{
    other.held = false;
}

UucpLock::~UucpLock()
{
    release();
}

QString UucpLock::nameFor(const QString &devicePath)
{
    char *resolved = realpath(devicePath.toLocal8Bit().constData(), nullptr);
    QString device = resolved ? QString::fromLocal8Bit(resolved) : devicePath;
    free(resolved);
    if (!device.startsWith(QLatin1Char('/')))
        return QString();
    device = device.startsWith(QLatin1String(devFolder)) ? device.mid(int(strlen(devFolder))) : device.mid(1);
    return QLatin1String(namePrefix) + device.replace(QLatin1Char('/'), QLatin1Char('_'));
}

UucpLock::Outcome UucpLock::take(const QString &devicePath)
{
    release();
    errorText.clear();
    note.clear();
    const QString name = nameFor(devicePath);
    if (name.isEmpty()) {
        errorText = systemErrorText(ENOENT, "realpath of", devicePath);
        return Outcome::Failed;
    }
    filePath = lockFolder + QLatin1Char('/') + name;
    std::lock_guard<std::mutex> guard(heldFiles().mutex);
    return takeFile();
}

UucpLock::Outcome UucpLock::takeFile()
{
    for (int round = 0; round < takeRounds; ++round) {
        const LockFile file = readLockFile(filePath);
        const Seen seen = judge(file, filePath);
        if (seen == Seen::Held) {
            errorText = busyText(filePath, file.pid);
            return Outcome::Busy;
        }
        if (seen == Seen::Stale) {
            if (!removeStale(filePath, file, &errorText))
                return Outcome::Failed;
            continue;
        }
        const Outcome outcome = linkNew();
        if (outcome != Outcome::Busy)
            return outcome;
    }
    errorText = busyText(filePath, 0);
    return Outcome::Busy;
}

// Busy when another taker linked the name between our look and our link.
UucpLock::Outcome UucpLock::linkNew()
{
    const TempFile temp = writeTemp(lockFolder);
    if (temp.error != 0 && temp.name.isEmpty() && folderUnusable(temp.error))
        return refuseFolder(temp.error);
    if (temp.error != 0) {
        errorText = systemErrorText(temp.error, temp.name.isEmpty() ? "mkstemp in" : "write in", lockFolder);
        return Outcome::Failed;
    }
    const int linked = link(temp.name.constData(), filePath.toLocal8Bit().constData());
    const int error = errno;
    unlink(temp.name.constData());
    if (linked != 0 && error == EEXIST)
        return Outcome::Busy;
    if (linked != 0) {
        errorText = systemErrorText(error, "link to", filePath);
        return Outcome::Failed;
    }
    held = true;
    heldInode = temp.inode;
    heldBy = getpid();
    heldFiles().paths.insert(filePath);
    return Outcome::Taken;
}

UucpLock::Outcome UucpLock::refuseFolder(int error)
{
    if (!folderNoted.exchange(true))
        note = folderNote(lockFolder, error);
    return Outcome::NoFolder;
}

void UucpLock::release()
{
    if (!held)
        return;
    std::lock_guard<std::mutex> guard(heldFiles().mutex);
    held = false;
    heldFiles().paths.remove(filePath);
    // A child after fork has our object but not our file.
    if (heldBy != getpid())
        return;
    const QByteArray path = filePath.toLocal8Bit();
    struct stat now;
    if (lstat(path.constData(), &now) == 0 && now.st_ino == heldInode)
        unlink(path.constData());
}

int UucpLock::holderOf(const QString &devicePath) const
{
    const QString name = nameFor(devicePath);
    if (name.isEmpty())
        return 0;
    const QString path = lockFolder + QLatin1Char('/') + name;
    const LockFile file = readLockFile(path);
    std::lock_guard<std::mutex> guard(heldFiles().mutex);
    return judge(file, path) == Seen::Held ? file.pid : 0;
}
