#include "tools/hostlink/portusers.h"

#include "serial/kernellocks.h"
#include "serial/processtext.h"
#include "serial/uucplock.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdlib>
#include <ctime>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The terminal sides of pseudo-terminals (Unix 98), as the kernel numbers them.
const unsigned firstPtyMajor = 136;
const unsigned lastPtyMajor = 143;
const unsigned ptmxMajor = 5;
const unsigned ptmxMinor = 2;

// A program that polls for a held lock tries again within a few
// milliseconds of its release (the serial library every 5 ms): a user still
// without the lock this long after it was seen free does not wait for it.
const int settleMs = 100;
const int lookAgainMs = 20;

QByteArray procText(const QByteArray &file)
{
    QFile text(QString::fromLatin1(file));
    return text.open(QIODevice::ReadOnly) ? text.readAll() : QByteArray();
}

// The pseudo-terminal's number of a terminal side, or -1 for another device.
int ptyIndex(dev_t device)
{
    const unsigned deviceMajor = major(device);
    if (deviceMajor < firstPtyMajor || deviceMajor > lastPtyMajor)
        return -1;
    return int((deviceMajor - firstPtyMajor) * 256 + minor(device));
}

// What one process has open: whether it has the device open, with or
// without a lock, and whether it holds the master of the pseudo-terminal.
struct Descriptors {
    bool open = false;
    bool locked = false;
    bool ptyMaster = false;
};

// fdinfo lists the locks of the open file the descriptor stands for, and
// for a pseudo-terminal's master the number of its terminal side.
void look(const QByteArray &process, const QByteArray &fd, dev_t device, int pty, Descriptors *found)
{
    struct stat info;
    if (stat((process + "/fd/" + fd).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return;
    if (info.st_rdev == device) {
        found->open = true;
        found->locked = found->locked || procText(process + "/fdinfo/" + fd).contains(" FLOCK ");
    } else if (pty >= 0 && major(info.st_rdev) == ptmxMajor && minor(info.st_rdev) == ptmxMinor) {
        const QByteArray index = "tty-index:\t" + QByteArray::number(pty) + '\n';
        found->ptyMaster = found->ptyMaster || procText(process + "/fdinfo/" + fd).contains(index);
    }
}

Descriptors descriptorsOf(const QByteArray &process, dev_t device, int pty)
{
    Descriptors found;
    DIR *fds = opendir((process + "/fd").constData());
    if (!fds)
        return found;
    while (const dirent *entry = readdir(fds)) {
        if (entry->d_name[0] != '.')
            look(process, QByteArray(entry->d_name), device, pty, &found);
    }
    closedir(fds);
    return found;
}

// Those of the port's users (among suspects, when given) that have it open,
// neither holding its lock nor waiting for it in the kernel.
QList<PortUsers::User> withoutLock(const QString &path, const KernelLocks &locks,
                                   const QList<PortUsers::User> *suspects)
{
    QList<PortUsers::User> found;
    for (const PortUsers::User &user : PortUsers::of(path)) {
        if (user.holdsLock() || locks.waiting.contains(user.pid))
            continue;
        bool suspected = !suspects;
        for (int i = 0; suspects && i < suspects->size() && !suspected; ++i)
            suspected = suspects->at(i).pid == user.pid;
        if (suspected)
            found.append(user);
    }
    return found;
}

void pause(int ms)
{
    const timespec time = {0, ms * 1000000L};
    nanosleep(&time, nullptr);
}

bool isNumber(const char *text)
{
    if (!*text)
        return false;
    for (; *text; ++text) {
        if (*text < '0' || *text > '9')
            return false;
    }
    return true;
}

} // namespace

QList<PortUsers::User> PortUsers::of(const QString &path)
{
    QList<User> users;
    struct stat port;
    if (stat(path.toLocal8Bit().constData(), &port) != 0 || !S_ISCHR(port.st_mode))
        return users;
    const int pty = ptyIndex(port.st_rdev);
    DIR *processes = opendir("/proc");
    if (!processes)
        return users;
    const QByteArray self = QByteArray::number(getpid());
    const int lockFileHolder = UucpLock().holderOf(path);
    while (const dirent *entry = readdir(processes)) {
        if (!isNumber(entry->d_name) || self == entry->d_name)
            continue;
        const QByteArray process = QByteArray("/proc/") + entry->d_name;
        const Descriptors found = descriptorsOf(process, port.st_rdev, pty);
        User user;
        user.pid = atoi(entry->d_name);
        user.locked = found.locked;
        user.lockFile = user.pid == lockFileHolder;
        if (!found.open || (found.ptyMaster && !user.holdsLock()))
            continue;
        user.name = ProcessText::commandName(user.pid);
        users.append(user);
    }
    closedir(processes);
    return users;
}

QList<PortUsers::User> PortUsers::openWithoutLock(const QString &path, int waitMs)
{
    struct stat port;
    if (stat(path.toLocal8Bit().constData(), &port) != 0)
        return {};
    QElapsedTimer clock;
    clock.start();
    qint64 freeSinceMs = -1;
    QList<User> unlocked = withoutLock(path, KernelLocks::on(port), nullptr);
    while (!unlocked.isEmpty()) {
        pause(lookAgainMs);
        const KernelLocks locks = KernelLocks::on(port);
        unlocked = withoutLock(path, locks, &unlocked);
        if (locks.held)
            freeSinceMs = -1;
        else if (freeSinceMs < 0)
            freeSinceMs = clock.elapsed();
        else if (clock.elapsed() - freeSinceMs >= settleMs)
            return unlocked;
        if (clock.elapsed() >= waitMs + settleMs)
            return {};
    }
    return {};
}

QString PortUsers::describe(const QList<User> &users)
{
    QStringList texts;
    for (const User &user : users)
        texts.append(ProcessText::of(user.pid, user.name));
    return texts.join(QStringLiteral(", "));
}
