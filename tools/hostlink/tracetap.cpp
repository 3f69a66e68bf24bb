#include "tools/hostlink/tracetap.h"

#include "tools/failedcall.h"
#include "tools/hostlink/console.h"
#include "tools/ptypair.h"

#include <QDateTime>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {

// How long a direction may stay quiet before its bytes so far are printed
// without a frame end.
const int quietMs = 50;

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

// The time a line is stamped with, in local time.
QString stamp(qint64 ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

TraceTap::~TraceTap()
{
    giveBack();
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

QString TraceTap::start()
{
    const QString problem = openPty();
    if (!problem.isEmpty()) {
        stop();
        return problem;
    }
    // The relay prints each line between the bytes it passes on, so what
    // printing costs holds up the next bytes, and the plugin tells a
    // marker's copy from an echo by when it comes. The first local time
    // loads the time zone, which costs many times a line (some 15 ms under
    // qemu-arm, most of the wire time of a marker at 9600 baud): that is
    // done here, before any call, and not between a command and its answer.
    stamp(nowMs());
    return QString();
}

QString TraceTap::openPty()
{
    const PtyPair pty = openPtyPair(PtyMode::Raw, O_NONBLOCK);
    if (!pty.isOpen())
        return pty.error;
    masterFd = pty.master;
    slaveFd = pty.terminal;
    path = pty.path;
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd < 0)
        return failedCall("eventfd");
    return QString();
}

QString TraceTap::take(const LineSettings &line)
{
    held.emplace(line.port(), line.baud(), line.parityLetter(), line.dataBits(), line.stopBits(), line.timeoutMs());
    // The plugin cannot set the mode on the tap's pseudo-terminal: the tap
    // sets it on the port, as the plugin would, with the lines' own delays.
    if (held->isConnected() && line.rs485())
        held->enableRs485(line.rtsBeforeMs(), line.rtsAfterMs());
    if (!held->isConnected()) {
        const QString problem = held->errorText;
        held.reset();
        return problem;
    }
    const QString device = PosixSerial::devicePath(line.port());
    portFd = openTerminal(device, O_NONBLOCK);
    if (portFd < 0 || tcgetattr(portFd, &portSettings) != 0) {
        const QString problem = device + QStringLiteral(": ") + failedCall(portFd < 0 ? "open" : "tcgetattr");
        giveBack();
        return problem;
    }
    relayer = std::thread(&TraceTap::relay, this);
    return QString();
}

void TraceTap::giveBack()
{
    if (relayer.joinable()) {
        const quint64 one = 1;
        if (write(wakeFd, &one, sizeof one) < 0)
            Console::complain(QStringLiteral("trace: ") + failedCall("eventfd"));
        relayer.join();
        quint64 count;
        while (read(wakeFd, &count, sizeof count) > 0) {
        }
    }
    if (portFd >= 0)
        close(portFd);
    portFd = -1;
    held.reset();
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
    // What the plugin wrote up to its return belongs to its call, which
    // still holds the port.
    passRest(out);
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

void TraceTap::passRest(Direction &direction)
{
    pollfd readable = {direction.from, POLLIN, 0};
    while (poll(&readable, 1, 0) > 0 && (readable.revents & POLLIN) && pass(direction)) {
    }
}

// A simulated PLC on a pseudo-terminal moves the speed away after each
// command, as it does for every client; the plugin would set it up again for
// its next call, so the tap does so for the plugin. A real port keeps its
// speed and is left alone.
void TraceTap::keepPortSpeed()
{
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
        Console::err(stamp(direction.firstByteMs) + QLatin1Char(' ') + QLatin1String(direction.label) + QLatin1Char(' ') +
                     printable(direction.pending.left(length)) + QLatin1Char('\n'));
        direction.pending.remove(0, length);
        direction.firstByteMs = nowMs();
    }
}

void TraceTap::stop()
{
    for (int *fd : {&masterFd, &slaveFd, &wakeFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}
