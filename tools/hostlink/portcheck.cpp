#include "tools/hostlink/portcheck.h"

#include "serial/posixserial.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemText(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// A serial device is usually open to one group (dialout on Debian); joining
// it is the usual fix, and naming the device's own group also covers systems
// that use another.
QString groupHint(const QString &path)
{
    struct stat info;
    if (stat(path.toLocal8Bit().constData(), &info) != 0)
        return QString();
    const group *owner = getgrgid(info.st_gid);
    if (!owner)
        return QString();
    const QString name = QString::fromLocal8Bit(owner->gr_name);
    return QStringLiteral("%1 is open to the group '%2': join it with 'sudo usermod -a -G %2 $USER', then log in "
                          "again")
        .arg(path, name);
}

} // namespace

QStringList PortCheck::problems(const QString &port)
{
    const QString path = PosixSerial::devicePath(port);
    // As the plugin opens it: non-blocking, so that a line without carrier
    // cannot hold the check up, and never as the controlling terminal.
    const int fd = open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        QStringList lines = {QStringLiteral("cannot open %1: %2").arg(path, systemText(error))};
        const QString hint = error == EACCES ? groupHint(path) : QString();
        if (!hint.isEmpty())
            lines.append(hint);
        return lines;
    }
    const bool terminal = isatty(fd) == 1;
    const int error = errno;
    close(fd);
    if (!terminal)
        return {QStringLiteral("%1 is no serial port: %2").arg(path, systemText(error))};
    return {};
}
