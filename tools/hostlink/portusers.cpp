#include "tools/hostlink/portusers.h"

#include <QFile>
#include <QStringList>

#include <cstdlib>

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
    while (const dirent *entry = readdir(processes)) {
        if (!isNumber(entry->d_name) || self == entry->d_name)
            continue;
        const QByteArray process = QByteArray("/proc/") + entry->d_name;
        const Descriptors found = descriptorsOf(process, port.st_rdev, pty);
        if (!found.open || (found.ptyMaster && !found.locked))
            continue;
        User user;
        user.pid = atoi(entry->d_name);
        user.name = QString::fromLocal8Bit(procText(process + "/comm").trimmed());
        user.locked = found.locked;
        users.append(user);
    }
    closedir(processes);
    return users;
}

QString PortUsers::describe(const QList<User> &users)
{
    QStringList texts;
    for (const User &user : users)
        texts.append(QStringLiteral("process %1 (%2)").arg(user.pid).arg(user.name));
    return texts.join(QStringLiteral(", "));
}
