#include "serial/posixserial.h"

#include "serial/framecutter.h"
#include "serial/lockwait.h"
#include "serial/systemerrortext.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct SpeedRow {
    int rate;
    speed_t speed;
};

// Any rate not listed here falls back to 2400 baud.
constexpr SpeedRow speedTable[] = {
    {0, B0},         {300, B300},       {600, B600},       {1200, B1200},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400}, {57600, B57600},   {115200, B115200}, {230400, B230400},
};
constexpr speed_t fallbackSpeed = B2400;

speed_t speedFor(int rate)
{
    for (const SpeedRow &row : speedTable) {
        if (row.rate == rate)
            return row.speed;
    }
    return fallbackSpeed;
}

tcflag_t charSizeFor(int dataBits)
{
    switch (dataBits) {
    case 5: return CS5;
    case 6: return CS6;
    case 8: return CS8;
    default: return CS7;
    }
}

// Any letter other than N, E and O keeps the device's own parity.
void applyParity(termios &tty, char parity)
{
    switch (parity) {
    case 'N':
        tty.c_cflag &= ~PARENB;
        break;
    case 'E':
        tty.c_cflag |= PARENB;
        tty.c_cflag &= ~PARODD;
        break;
    case 'O':
        tty.c_cflag |= PARENB | PARODD;
        break;
    default:
        break;
    }
}

void applyLine(termios &tty, int baudrate, char parity, int dataBits, int stopBits)
{
    applyParity(tty, parity);

    const speed_t speed = speedFor(baudrate);
    cfsetospeed(&tty, speed);
    cfsetispeed(&tty, speed);

    tty.c_cflag &= ~CSIZE;
    tty.c_cflag |= charSizeFor(dataBits);

    if (stopBits == 2)
        tty.c_cflag |= CSTOPB;
    else
        tty.c_cflag &= ~CSTOPB;

    tty.c_cflag &= ~CRTSCTS;
    tty.c_cflag |= CREAD | CLOCAL;
}

// Bytes must pass untouched both ways: the carriage return ends every frame.
void applyRawMode(termios &tty)
{
    tty.c_lflag &= ~(ICANON | ECHO | ECHOE | ECHONL | ISIG);
    tty.c_iflag &= ~(IXON | IXOFF | IXANY);
    tty.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL);
    tty.c_oflag &= ~(OPOST | ONLCR);
    // The descriptor is non-blocking and every wait goes through poll, so the
    // line discipline must not hold bytes back for a count or a timer.
    tty.c_cc[VTIME] = 0;
    tty.c_cc[VMIN] = 0;
}


// The data bits as configured.
int dataBitsOf(tcflag_t cflag)
{
    switch (cflag & CSIZE) {
    case CS5: return 5;
    case CS6: return 6;
    case CS7: return 7;
    default: return 8;
    }
}

int rateOf(speed_t speed)
{
    for (const SpeedRow &row : speedTable) {
        if (row.speed == speed)
            return row.rate;
    }
    return 0;
}

// Major numbers of the terminal sides of Unix 98 pseudo-terminals.
bool isPseudoTerminal(dev_t device)
{
    return major(device) >= 136 && major(device) <= 143;
}

qint64 deadlineAfter(int ms)
{
    return Transport::clockNs() + qint64(ms) * 1000000;
}

// Rounded up, so that poll never wakes before the deadline and then has to
// be called again with nothing to wait for.
int msUntil(qint64 deadlineNs)
{
    const qint64 left = deadlineNs - Transport::clockNs();
    if (left <= 0)
        return 0;
    return int((left + 999999) / 1000000);
}

// Waits until the line has bytes to read or has gone, or deadlineNs has
// passed: the poll events, 0 at the deadline, -1 when the wait failed.
int waitForInput(int fd, qint64 deadlineNs)
{
    for (;;) {
        pollfd waiter = {fd, POLLIN, 0};
        const int ready = poll(&waiter, 1, msUntil(deadlineNs));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? waiter.revents : ready;
    }
}

enum class Piece { Bytes, Retry, HangUp, Failure };

// One read of what the line holds, into at most room bytes, after a wait
// that ended with events. A line whose far end has gone stays readable for
// ever; waiting on would only spin, so a hang-up ends the wait as if nothing
// had come.
Piece readPiece(int fd, char *into, int room, int events, int *got)
{
    const ssize_t n = read(fd, into, size_t(room));
    if (n > 0) {
        *got = int(n);
        return Piece::Bytes;
    }
    if (n == 0)
        return Piece::HangUp;
    if (errno == EAGAIN || errno == EINTR)
        return (events & (POLLHUP | POLLERR)) ? Piece::HangUp : Piece::Retry;
    return errno == EIO ? Piece::HangUp : Piece::Failure;
}

// What the line brings into at most room bytes, waiting until deadlineNs
// for the first: the count, 0 at the deadline, -1 when the line is gone or
// the wait or the read failed, with *stopped saying which.
int readUntil(int fd, char *into, int room, qint64 deadlineNs, Piece *stopped)
{
    for (;;) {
        const int events = waitForInput(fd, deadlineNs);
        if (events == 0)
            return 0;
        if (events < 0) {
            *stopped = Piece::HangUp;
            return -1;
        }
        int got = 0;
        const Piece piece = readPiece(fd, into, room, events, &got);
        if (piece == Piece::Bytes)
            return got;
        if (piece != Piece::Retry) {
            *stopped = piece;
            return -1;
        }
    }
}

} // namespace

PosixSerial::PosixSerial(const QString &port, int baudrate, char parity, int dataBits, int stopBits,
                         int timeoutMs)
    : timeoutMs(timeoutMs), portName(port)
{
    connected = openLine(baudrate, parity, dataBits, stopBits);
}

PosixSerial::PosixSerial(const Settings &settings)
{
    open(settings);
}

bool PosixSerial::open(const Settings &settings)
{
    close();
    timedOut = false;
    received.clear();
    errorText.clear();
    notice.clear();
    sendFailure.clear();
    cutter.clear();
    deadlineNs = 0;
    timeoutMs = settings.timeoutMs;
    portName = settings.port;
    connected = openLine(settings.baudrate, settings.parity, settings.dataBits, settings.stopBits);
    if (connected && settings.rs485)
        enableRs485(settings.rtsBeforeMs, settings.rtsAfterMs);
    return connected;
}

// The lock file is taken with flock held, so that a second caller of this
// process waits at flock as it always has; it is removed after the device
// is closed, so that whoever takes it next finds the device free.
bool PosixSerial::openLine(int baudrate, char parity, int dataBits, int stopBits)
{
    const QString path = devicePath(portName);
    const qint64 deadline = deadlineAfter(timeoutMs);
    if (openDevice(path) && lockAgainstOtherProcesses(deadline) && takeLockFile(path, deadline) &&
        configure(baudrate, parity, dataBits, stopBits))
        return true;
    lockFile.release();
    return false;
}

QString PosixSerial::devicePath(const QString &port)
{
    if (port.contains(QLatin1String("/dev/")))
        return port;
    const QString underDev = QLatin1String("/dev/") + port;
    if (!port.startsWith(QLatin1Char('/')) || access(underDev.toUtf8().constData(), F_OK) == 0)
        return underDev;
    return port;
}

PosixSerial::PosixSerial(PosixSerial &&other) noexcept
    : timedOut(other.timedOut),
      received(std::move(other.received)),
      errorText(std::move(other.errorText)),
      notice(std::move(other.notice)),
      connected(other.connected),
      fd(other.fd),
      timeoutMs(other.timeoutMs),
      deadlineNs(other.deadlineNs),
      charNs(other.charNs),
      portName(std::move(other.portName)),
      sendFailure(std::move(other.sendFailure)),
      cutter(std::move(other.cutter)),
      restoreSettings(other.restoreSettings),
      savedSettings(other.savedSettings),
      restoreRs485(other.restoreRs485),
      savedRs485(other.savedRs485),
      lockFile(std::move(other.lockFile))
{
    other.connected = false;
    other.fd = -1;
    other.restoreSettings = false;
    other.restoreRs485 = false;
}

PosixSerial::~PosixSerial()
{
    serialClose();
}

// Non-blocking so that open cannot hang on a line without carrier; never
// the controlling terminal of the host, never inherited by its children.
bool PosixSerial::openDevice(const QString &path)
{
    fd = ::open(path.toUtf8().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        errorText = systemErrorText(errno, "open");
        return false;
    }
    return true;
}

// Two programs on one line would read each other's answers, so the line is
// held with flock for the whole call, as other serial tools on Linux do. A
// holder that lets go within our time-out is waited for.
bool PosixSerial::lockAgainstOtherProcesses(qint64 deadline)
{
    const int error = LockWait::flockUntil(fd, deadline);
    if (error == 0)
        return true;
    if (error == EWOULDBLOCK)
        errorText = QStringLiteral("Error ") + QString::number(error) +
                    QStringLiteral(" from flock: the port is in use by another process");
    else
        errorText = systemErrorText(error, "flock");
    return false;
}

// Programs that never take flock (minicom) take the lock file instead. A
// folder we cannot write leaves the line held with flock alone.
bool PosixSerial::takeLockFile(const QString &path, qint64 deadline)
{
    for (;;) {
        switch (lockFile.take(path)) {
        case UucpLock::Outcome::Taken:
            return true;
        case UucpLock::Outcome::NoFolder:
            notice = lockFile.note;
            return true;
        case UucpLock::Outcome::Failed:
            errorText = lockFile.errorText;
            return false;
        case UucpLock::Outcome::Busy:
            break;
        }
        if (!LockWait::again(deadline)) {
            errorText = lockFile.errorText;
            return false;
        }
    }
}

bool PosixSerial::configure(int baudrate, char parity, int dataBits, int stopBits)
{
    termios tty;
    if (tcgetattr(fd, &tty) != 0) {
        errorText = systemErrorText(errno, "tcgetattr");
        return false;
    }
    savedSettings = tty;

    applyLine(tty, baudrate, parity, dataBits, stopBits);
    applyRawMode(tty);

    if (tcsetattr(fd, TCSANOW, &tty) != 0) {
        errorText = systemErrorText(errno, "tcsetattr");
        return false;
    }
    restoreSettings = true;
    // What the line really runs at: a rate it does not know falls back.
    const int rate = rateOf(cfgetospeed(&tty));
    charNs = Transport::characterNs(rate, dataBitsOf(tty.c_cflag), (tty.c_cflag & PARENB) != 0,
                                    (tty.c_cflag & CSTOPB) ? 2 : 1);
    return true;
}

bool PosixSerial::enableRs485(int rtsBeforeMs, int rtsAfterMs)
{
    if (!connected)
        return false;
    serial_rs485 mode;
    if (ioctl(fd, TIOCGRS485, &savedRs485) != 0)
        return refuseRs485(errno);
    mode = savedRs485;
    mode.flags = (mode.flags | SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND) & ~SER_RS485_RTS_AFTER_SEND;
    mode.delay_rts_before_send = __u32(qMax(rtsBeforeMs, 0));
    mode.delay_rts_after_send = __u32(qMax(rtsAfterMs, 0));
    if (ioctl(fd, TIOCSRS485, &mode) != 0)
        return refuseRs485(errno);
    restoreRs485 = true;
    return true;
}

// A line that is not to be used is no longer kept from other programs.
bool PosixSerial::refuseRs485(int error)
{
    errorText = QStringLiteral("RS-485 mode: ") + systemMessage(error);
    connected = false;
    lockFile.release();
    return false;
}

bool PosixSerial::isConnected() const
{
    return connected;
}

int PosixSerial::serialWrite(QByteArray data)
{
    deadlineNs = clockNs() + qint64(timeoutMs) * 1000000;
    const int size = data.size();
    int sent = 0;
    while (sent < size) {
        const ssize_t n = write(fd, data.constData() + sent, size_t(size - sent));
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN)
            break;
        // The output queue is full: wait for room, but not past the deadline.
        pollfd waiter = {fd, POLLOUT, 0};
        const int ready = poll(&waiter, 1, msUntil(deadlineNs));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            errno = EAGAIN;
        if (ready <= 0)
            break;
        if (!(waiter.revents & POLLOUT)) {
            errno = EIO;
            break;
        }
    }
    return sent > 0 || size == 0 ? sent : -1;
}

bool PosixSerial::send(const QByteArray &frame)
{
    if (serialWrite(frame) == frame.size()) {
        sendFailure.clear();
        return true;
    }
    sendFailure = systemMessage(errno);
    return false;
}

qint64 PosixSerial::answerDeadline()
{
    return deadlineNs != 0 ? deadlineNs : deadlineAfter(timeoutMs);
}

// A limit of zero or below leaves a deadline that has passed already: only
// what is there now is seen. Each way out without an answer empties
// received; an answer goes into its buffer, unless the caller still holds it.
int PosixSerial::serialRead()
{
    timedOut = true;
    const Arrival arrival = readFrame(answerDeadline(), FrameEnd::Marker, &received);
    if (arrival != Arrival::Frame) {
        timedOut = arrival == Arrival::TimedOut;
        received.clear();
        return -1;
    }
    timedOut = false;
    return int(received.size());
}

bool PosixSerial::take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes)
{
    return readFrame(deadlineNs, end, bytes) == Arrival::Frame;
}

// Reads until a frame's end is in or the frame is full. A hang-up ends the
// wait as the deadline does, since nothing more can come, but what came of
// a frame before it is no answer still on its way.
PosixSerial::Arrival PosixSerial::readFrame(qint64 deadlineNs, FrameEnd end, QByteArray *frame)
{
    Piece stopped = Piece::HangUp;
    const bool cut = cutter.take(end, frame, [&](char *into, int room) {
        return readUntil(fd, into, room, deadlineNs, &stopped);
    });
    if (cut)
        return Arrival::Frame;
    return stopped == Piece::Failure ? Arrival::Failed : Arrival::TimedOut;
}

bool PosixSerial::identity(unsigned long long *device, long long *bornNs) const
{
    struct stat status;
    if (fd < 0 || fstat(fd, &status) != 0)
        return false;
    if (S_ISCHR(status.st_mode)) {
        *device = status.st_rdev;
        *bornNs = isPseudoTerminal(status.st_rdev)
            ? (long long)status.st_ctim.tv_sec * 1000000000 + status.st_ctim.tv_nsec
            : 0;
    } else {
        *device = (unsigned long long)status.st_dev << 32 ^ status.st_ino;
        *bornNs = 0;
    }
    return true;
}

int PosixSerial::pendingInput() const
{
    int count = 0;
    if (ioctl(fd, FIONREAD, &count) != 0)
        return cutter.keptCount() == 0 ? -1 : cutter.keptCount();
    return count + cutter.keptCount();
}

bool PosixSerial::drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped)
{
    Piece stopped = Piece::HangUp;
    return cutter.dropUntilQuiet(quietNs, untilNs, dropped, [&](char *into, int room, qint64 deadlineNs) {
        return readUntil(fd, into, room, deadlineNs, &stopped);
    });
}

// The line goes back to the settings it had, so that whoever opens it next
// finds it as they left it.
void PosixSerial::serialClose()
{
    if (fd < 0)
        return;
    if (restoreRs485)
        ioctl(fd, TIOCSRS485, &savedRs485);
    restoreRs485 = false;
    if (restoreSettings)
        tcsetattr(fd, TCSANOW, &savedSettings);
    restoreSettings = false;
    ::close(fd);
    fd = -1;
    lockFile.release();
}

void PosixSerial::close()
{
    serialClose();
    connected = false;
}

QString PosixSerial::failureText() const
{
    return sendFailure.isEmpty() ? errorText : sendFailure;
}
