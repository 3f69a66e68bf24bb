#include "tools/hostlink/portcheck.h"

#include "plugin/transportfactory.h"
#include "serial/posixserial.h"
#include "tools/hostlink/hints.h"
#include "tools/hostlink/portusers.h"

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

QStringList PortCheck::whyUnusable(const LineSettings &line, const QString &knownProblem)
{
    const QStringList opening = problems(line.port());
    if (!opening.isEmpty())
        return opening;
    QString cause = knownProblem;
    if (cause.isEmpty()) {
        // Once, without waiting: the call that failed has waited already.
        PosixSerial probe(line.port(), line.baud(), line.parityLetter(), line.dataBits(), line.stopBits(), 0);
        if (line.rs485())
            probe.enableRs485(line.rtsBeforeMs(), line.rtsAfterMs());
        if (!probe.isConnected())
            cause = probe.errorText;
    }
    if (cause.isEmpty())
        return {};
    const QString path = PosixSerial::devicePath(line.port());
    // The serial library's text names the holder of a lock file itself; who
    // holds flock, only /proc can tell.
    QList<PortUsers::User> holders;
    for (const PortUsers::User &user : PortUsers::of(path)) {
        if (user.locked)
            holders.append(user);
    }
    return {path + QStringLiteral(": ") + cause +
            (holders.isEmpty() ? QString() : QStringLiteral(": ") + PortUsers::describe(holders))};
}

QStringList PortCheck::whyFailed(const LineSettings &line, const CallResult &result)
{
    QString cause;
    result.portFailed(&cause);
    if (!TransportFactory::isNetworkPort(line.port()))
        return whyUnusable(line, result.portProblem);
    const QString hint = Hints::networkPort(cause, line);
    return hint.isEmpty() ? QStringList() : QStringList{hint};
}

QStringList PortCheck::sharers(const QString &port, int waitMs)
{
    const QString path = PosixSerial::devicePath(port);
    const QList<PortUsers::User> unlocked = PortUsers::openWithoutLock(path, waitMs);
    if (unlocked.isEmpty())
        return {};
    return {QStringLiteral("warning: %1 is also open in %2 without a lock: what it reads of the line, hostlink "
                           "does not get, so answers may go missing")
                .arg(path, PortUsers::describe(unlocked))};
}

bool PortCheck::isGone(const QString &port)
{
    if (TransportFactory::isNetworkPort(port))
        return false;
    struct stat info;
    return stat(PosixSerial::devicePath(port).toLocal8Bit().constData(), &info) != 0 && errno == ENOENT;
}
