#include "tools/hostlink/tracetap.h"

#include "serial/posixserial.h"
#include "tools/hostlink/console.h"

#include <QDateTime>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Speed {
    int baud;
    speed_t code;
};

const Speed speeds[] = {{1200, B1200},   {2400, B2400},     {4800, B4800},     {9600, B9600},   {19200, B19200},
                        {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};

// How long a direction may stay quiet before its bytes so far are printed
// without a frame end.
const int quietMs = 50;

QString systemText(const char *call)
{
    return QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

bool speedOf(int baud, speed_t *code)
{
    for (const Speed &row : speeds) {
        if (row.baud == baud) {
            *code = row.code;
            return true;
        }
    }
    return false;
}

tcflag_t sizeOf(int dataBits)
{
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

TraceTap::~TraceTap()
{
    stop();
}

QString TraceTap::printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        const uchar byte = uchar(c);
        if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (byte == '\\')
            text += QStringLiteral("\\\\");
        else if (byte < 0x20 || byte >= 0x7F)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

QString TraceTap::start(const QString &port, const LineSettings &settings)
{
    QString problem = openPort(port, settings);
    if (problem.isEmpty())
        problem = openPty();
    if (!problem.isEmpty()) {
        stop();
        return problem;
    }
    relayer = std::thread(&TraceTap::relay, this);
    return QString();
}

QString TraceTap::openPort(const QString &port, const LineSettings &settings)
{
    device = PosixSerial::devicePath(port);
    portFd = open(device.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (portFd < 0)
        return device + QStringLiteral(": ") + systemText("open");
    return setLine(settings);
}

QString TraceTap::setLine(const LineSettings &settings)
{
    termios tty;
    if (tcgetattr(portFd, &tty) != 0)
        return device + QStringLiteral(": ") + systemText("tcgetattr");
    speed_t speed = B9600;
    speedOf(settings.baud, &speed);
    cfmakeraw(&tty);
    cfsetispeed(&tty, speed);
    cfsetospeed(&tty, speed);
    tty.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    tty.c_cflag |= sizeOf(settings.dataBits) | CLOCAL | CREAD;
    if (settings.parity != QLatin1String("N"))
        tty.c_cflag |= PARENB | (settings.parity == QLatin1String("O") ? PARODD : 0);
    if (settings.stopBits == 2)
        tty.c_cflag |= CSTOPB;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    std::lock_guard<std::mutex> lock(settingsMutex);
    if (tcsetattr(portFd, TCSANOW, &tty) != 0)
        return device + QStringLiteral(": ") + systemText("tcsetattr");
    portSettings = tty;
    return QString();
}

QString TraceTap::openPty()
{
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0 || grantpt(masterFd) != 0 || unlockpt(masterFd) != 0)
        return systemText("posix_openpt");
    const char *name = ptsname(masterFd);
    if (!name)
        return systemText("ptsname");
    path = QString::fromLocal8Bit(name);
    slaveFd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return path + QStringLiteral(": ") + systemText("open");
    termios raw;
    if (tcgetattr(slaveFd, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(slaveFd, TCSANOW, &raw);
    }
    fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK);
    wakeFd = eventfd(0, EFD_CLOEXEC);
    if (wakeFd < 0)
        return systemText("eventfd");
    return QString();
}

void TraceTap::relay()
{
    Direction out = {"hostlink -> PLC ", masterFd, portFd, QByteArray(), 0};
    Direction in = {"PLC -> hostlink ", portFd, masterFd, QByteArray(), 0};
    pollfd watched[3] = {{masterFd, POLLIN, 0}, {portFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        const bool waiting = !out.pending.isEmpty() || !in.pending.isEmpty();
        const int ready = poll(watched, 3, waiting ? quietMs : -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0 || watched[2].revents)
            break;
        if (ready == 0) {
            printLines(out, true);
            printLines(in, true);
            continue;
        }
        if ((watched[0].revents && !pass(out)) || (watched[1].revents && !pass(in)))
            break;
    }
    printLines(out, true);
    printLines(in, true);
}

// Moves what the one side sent to the other; false once that side is gone.
bool TraceTap::pass(Direction &direction)
{
    char chunk[512];
    const ssize_t got = read(direction.from, chunk, sizeof chunk);
    if (got < 0)
        return errno == EAGAIN || errno == EINTR;
    if (got == 0)
        return false;
    if (direction.from == masterFd)
        keepPortSpeed();
    if (direction.pending.isEmpty())
        direction.firstByteMs = nowMs();
    direction.pending.append(chunk, int(got));
    for (ssize_t done = 0; done < got;) {
        const ssize_t n = write(direction.to, chunk + done, size_t(got - done));
        if (n < 0 && errno != EAGAIN && errno != EINTR)
            break;
        if (n < 0) {
            pollfd writable = {direction.to, POLLOUT, 0};
            poll(&writable, 1, quietMs);
            continue;
        }
        done += n;
    }
    printLines(direction, false);
    return true;
}

// A simulated PLC on a pseudo-terminal moves the speed away after each
// command, as it does for every client; the plugin would set it up again for
// its next call, so the tap does so for the plugin. A real port keeps its
// speed and is left alone.
void TraceTap::keepPortSpeed()
{
    std::lock_guard<std::mutex> lock(settingsMutex);
    termios now;
    if (tcgetattr(portFd, &now) == 0 && cfgetospeed(&now) != cfgetospeed(&portSettings))
        tcsetattr(portFd, TCSANOW, &portSettings);
}

// Prints each whole line (up to a carriage return) that is pending; with
// all, also the rest.
void TraceTap::printLines(Direction &direction, bool all)
{
    for (;;) {
        const int end = direction.pending.indexOf('\r');
        if (end < 0 && !(all && !direction.pending.isEmpty()))
            return;
        const int length = end < 0 ? direction.pending.size() : end + 1;
        const QString time = QDateTime::fromMSecsSinceEpoch(direction.firstByteMs).toString(QStringLiteral("HH:mm:ss.zzz"));
        Console::err(time + QLatin1Char(' ') + QLatin1String(direction.label) + QLatin1Char(' ') +
                     printable(direction.pending.left(length)) + QLatin1Char('\n'));
        direction.pending.remove(0, length);
        direction.firstByteMs = nowMs();
    }
}

void TraceTap::stop()
{
    if (relayer.joinable()) {
        const quint64 one = 1;
        if (write(wakeFd, &one, sizeof one) < 0)
            perror("hostlink: trace");
        relayer.join();
    }
    for (int *fd : {&portFd, &masterFd, &slaveFd, &wakeFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
