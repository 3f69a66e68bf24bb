#include "pty.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

Pty::Pty()
{
    line.open(PseudoTerminal::Cooked, O_NONBLOCK);
}

Pty::~Pty() = default;

termios Pty::slaveSettings() const
{
    termios settings = {};
    tcgetattr(line.terminalFd(), &settings);
    return settings;
}

void Pty::setSlaveSettings(const termios &settings)
{
    tcsetattr(line.terminalFd(), TCSANOW, &settings);
}

bool Pty::send(const QByteArray &data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = write(line.masterFd(), data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool Pty::waitQueued(int count, int timeoutMs)
{
    const double deadline = monotonicMs() + timeoutMs;
    for (;;) {
        int queued = 0;
        if (ioctl(line.terminalFd(), FIONREAD, &queued) != 0)
            return false;
        if (queued >= count)
            return true;
        if (monotonicMs() > deadline)
            return false;
        // The pty hands bytes to the slave side from a kernel worker; there
        // is no event for "all of them have arrived", only for the first.
        usleep(200);
    }
}

QByteArray Pty::take(int count, int timeoutMs)
{
    QByteArray got;
    const double deadline = monotonicMs() + timeoutMs;
    while (got.size() < count) {
        const int left = int(deadline - monotonicMs());
        pollfd waiter = {line.masterFd(), POLLIN, 0};
        if (left <= 0 || poll(&waiter, 1, left) <= 0)
            break;
        char buffer[512];
        const ssize_t n = read(line.masterFd(), buffer, std::min(sizeof buffer, size_t(count - got.size())));
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

void Pty::hangUp()
{
    line.closeMaster();
}

int nextDescriptor()
{
    const int probe = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(probe);
    return probe;
}

double monotonicMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

double threadCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
