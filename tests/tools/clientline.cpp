#include "clientline.h"

#include "tests/support/pseudoterminal.h"

#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

ClientLine::ClientLine(const QString &path, Settings settings)
    : fd(openTerminal(path, O_NONBLOCK))
{
    if (settings == AsFound || fd < 0)
        return;
    termios line;
    settingsTaken = tcgetattr(fd, &line) == 0;
    cfmakeraw(&line);
    if (settings == LikeTheDriver) {
        line.c_cflag = (line.c_cflag & ~(CSIZE | PARODD)) | CS7 | PARENB | CSTOPB;
        cfsetospeed(&line, B9600);
        cfsetispeed(&line, B9600);
    }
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

bool ClientLine::send(const QByteArray &bytes)
{
    return write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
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
    while ((frames < 0 || got.count(end) < frames) && (count < 0 || got.size() < count)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            break;
        pollfd line = {fd, POLLIN, 0};
        if (poll(&line, 1, int(left.count())) <= 0)
            continue;
        char chunk[512];
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            got.append(chunk, int(n));
        } else if (n == 0 || errno == EIO) {
            hangUpSeen = true;
            break;
        }
    }
    return got;
}
