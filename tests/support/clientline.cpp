/*
 * Opens a pty or a TCP connection as one non-blocking descriptor, so that sending and receiving
 * work the same on both. The public receive methods differ only in what ends their wait and share
 * one loop, which polls, reads and notes a hang-up. That note stays set for the life of the
 * object.
 */
#include "tests/support/clientline.h"

#include "tests/support/pseudoterminal.h"

#include <QUrl>

#include <cerrno>
#include <chrono>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

namespace {

bool isTcpAddress(const QString &path)
{
    return path.startsWith(QLatin1String("socket://"));
}

// Connected, then non-blocking like the pty's end; -1 on failure.
int connectTo(const QString &address)
{
    const QUrl url(address);
    sockaddr_in peer = {};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(quint16(url.port()));
    // Takes a numeric IPv4 address only, as inet_pton looks up no host names. QUrl gives -1 when
    // the address has no port.
    if (url.port() <= 0 || inet_pton(AF_INET, url.host().toLatin1().constData(), &peer.sin_addr) != 1)
        return -1;
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Connecting while the socket still blocks makes the result final here; a non-blocking connect
    // could return before the connection stands.
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr *>(&peer), sizeof peer) == 0
        && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK) == 0)
        return fd;
    if (fd >= 0)
        close(fd);
    return -1;
}

} // namespace

ClientLine::ClientLine(const QString &path, Settings settings)
    : fd(isTcpAddress(path) ? connectTo(path) : openTerminal(path, O_NONBLOCK)),
      overTcp(isTcpAddress(path))
{
    // settingsTaken stays true on this way out, even when nothing was opened, so ask isOpen() as
    // well as configured().
    if (settings == AsFound || overTcp || fd < 0)
        return;
    termios line;
    settingsTaken = tcgetattr(fd, &line) == 0;
    cfmakeraw(&line);
    if (settings == LikeTheDriver) {
        // Must follow cfmakeraw, which sets 8 data bits and turns parity off. CSIZE is a field of
        // several bits and has to be cleared before CS7 goes in; PARENB without PARODD means even
        // parity.
        line.c_cflag = (line.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB;
        cfsetospeed(&line, B9600);
        cfsetispeed(&line, B9600);
    }
    // tcsetattr succeeds if it could make any of the changes, so true does not prove the line took
    // them all.
    settingsTaken = settingsTaken && tcsetattr(fd, TCSANOW, &line) == 0;
}

ClientLine::~ClientLine()
{
    if (fd >= 0)
        close(fd);
}

bool ClientLine::isOpen() const
{
    return fd >= 0;
}

bool ClientLine::configured() const
{
    return settingsTaken;
}

bool ClientLine::hungUp() const
{
    return hangUpSeen;
}

// MSG_NOSIGNAL: a connection the simulator closed is a failed send, not
// the end of the test program.
bool ClientLine::send(const QByteArray &bytes)
{
    const ssize_t n = overTcp ? ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL)
                              : write(fd, bytes.constData(), size_t(bytes.size()));
    // A partial write counts as failure too, and the rest is not sent.
    return n == bytes.size();
}

QByteArray ClientLine::receive(int frames, int timeoutMs)
{
    return receiveWhile(frames, "*\r", timeoutMs);
}

QByteArray ClientLine::receiveFrame(int timeoutMs)
{
    return receiveWhile(1, "\r", timeoutMs);
}

QByteArray ClientLine::receiveUntilHangUp(int timeoutMs)
{
    return receiveWhile(-1, "*\r", timeoutMs);
}

QByteArray ClientLine::receiveBytes(int count, int timeoutMs)
{
    return receiveWhile(-1, "*\r", timeoutMs, count);
}

// Until `frames` ends or `count` bytes have come; < 0: that does not end
// the wait.
QByteArray ClientLine::receiveWhile(int frames, const char *end, int timeoutMs, int count)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    QByteArray got;
    // Counting over everything received finds a terminator split between two reads. Bytes read
    // beyond the wanted end are returned as well, not kept for the next call.
    while ((frames < 0 || got.count(end) < frames) && (count < 0 || got.size() < count)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd line = {fd, POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check.
        if (poll(&line, 1, int(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            got.append(chunk, int(n));
        } else if (n == 0 || errno == EIO || errno == ECONNRESET) {
            hangUpSeen = true;
            break;
        }
    }
    return got;
}
