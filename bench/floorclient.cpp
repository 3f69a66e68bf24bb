#include "bench/floorclient.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int answerTimeoutMs = 1000;
const int maxAnswer = 256;

} // namespace

FloorClient::FloorClient(const QString &path) : path(path.toLocal8Bit())
{
}

FloorClient::~FloorClient()
{
    close();
}

bool FloorClient::open()
{
    close();
    fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    termios tty;
    if (fd < 0 || tcgetattr(fd, &tty) != 0)
        return false;
    cfmakeraw(&tty);
    cfsetspeed(&tty, B9600);
    tty.c_cflag &= ~(CSIZE | PARODD | CRTSCTS);
    tty.c_cflag |= CS7 | PARENB | CSTOPB | CREAD | CLOCAL;
    tty.c_cc[VMIN] = 0;
    tty.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tty) == 0;
}

void FloorClient::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool FloorClient::exchange(const QVector<QByteArray> &frames, QByteArray *answers)
{
    char buffer[maxAnswer];
    for (const QByteArray &frame : frames) {
        if (write(fd, frame.constData(), size_t(frame.size())) != frame.size())
            return false;
        int length = 0;
        for (;;) {
            pollfd waiter = {fd, POLLIN, 0};
            if (poll(&waiter, 1, answerTimeoutMs) <= 0)
                return false;
            const ssize_t got = read(fd, buffer + length, size_t(maxAnswer - length));
            if (got <= 0)
                return false;
            length += int(got);
            if (length >= 2 && buffer[length - 2] == '*' && buffer[length - 1] == '\r')
                break;
            if (length == maxAnswer)
                return false;
        }
        answers->append(buffer, length);
    }
    return true;
}
