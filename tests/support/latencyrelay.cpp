#include "tests/support/latencyrelay.h"

#include <QByteArray>

#include <deque>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

long long nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

struct Pending {
    long long dueNs;
    QByteArray bytes;
};

// Bytes read from one side, each chunk due on the other after the delay.
struct Direction {
    int from;
    int to;
    std::deque<Pending> queue;
};

void takeIn(Direction &way, long long delayNs)
{
    char buffer[512];
    const ssize_t got = ::read(way.from, buffer, sizeof buffer);
    if (got > 0)
        way.queue.push_back({nowNs() + delayNs, QByteArray(buffer, int(got))});
}

void sendDue(Direction &way)
{
    while (!way.queue.empty() && way.queue.front().dueNs <= nowNs()) {
        const QByteArray &bytes = way.queue.front().bytes;
        if (::write(way.to, bytes.constData(), size_t(bytes.size())) < 0 && errno == EAGAIN)
            return;
        way.queue.pop_front();
    }
}

int msUntilDue(const Direction &a, const Direction &b)
{
    long long next = -1;
    for (const Direction *way : {&a, &b}) {
        if (!way->queue.empty() && (next < 0 || way->queue.front().dueNs < next))
            next = way->queue.front().dueNs;
    }
    if (next < 0)
        return 50;
    const long long left = next - nowNs();
    return left <= 0 ? 0 : int((left + 999999) / 1000000);
}

} // namespace

LatencyRelay::~LatencyRelay()
{
    stop();
}

bool LatencyRelay::start(const QString &farEnd, int delay)
{
    delayMs = delay;
    if (!near.open(PseudoTerminal::Raw)) {
        error = near.errorText();
        return false;
    }
    far = openTerminal(farEnd, O_NONBLOCK);
    termios raw;
    if (far < 0 || tcgetattr(far, &raw) != 0) {
        error = farEnd + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    cfmakeraw(&raw);
    tcsetattr(far, TCSANOW, &raw);
    fcntl(near.masterFd(), F_SETFL, fcntl(near.masterFd(), F_GETFL) | O_NONBLOCK);
    worker = std::thread([this]() { relay(); });
    return true;
}

void LatencyRelay::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (far >= 0)
        ::close(far);
    far = -1;
    near.close();
}

void LatencyRelay::relay()
{
    const long long delayNs = (long long)delayMs * 1000000LL;
    Direction out{near.masterFd(), far, {}};
    Direction in{far, near.masterFd(), {}};
    while (!stopping) {
        pollfd watched[2] = {{out.from, POLLIN, 0}, {in.from, POLLIN, 0}};
        ::poll(watched, 2, msUntilDue(out, in));
        if (watched[0].revents & POLLIN)
            takeIn(out, delayNs);
        if (watched[1].revents & POLLIN)
            takeIn(in, delayNs);
        sendDue(out);
        sendDue(in);
    }
}
