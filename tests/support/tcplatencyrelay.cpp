#include "tests/support/tcplatencyrelay.h"

#include <QByteArray>

#include <deque>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// How long a wait with nothing due lasts, so that stop() is seen.
const int IdleWaitMs = 50;

long long nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long long)now.tv_sec * 1000000000LL + now.tv_nsec;
}

QString systemText(const char *call)
{
    return QLatin1String(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Short frames go out at once, as the driver's own do.
void noDelay(int fd)
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

struct Pending {
    long long dueNs;
    QByteArray bytes;
};

// One way through the relay: what came from one side, each chunk due on the
// other once it has waited the delay; then the end of it, passed on once
// everything before it has gone.
struct Way {
    int from;
    int to;
    std::deque<Pending> queue;
    bool ended = false;
    bool closed = false;
};

void takeIn(Way &way, long long delayNs)
{
    char buffer[4096];
    const ssize_t got = recv(way.from, buffer, sizeof buffer, MSG_DONTWAIT);
    if (got > 0)
        way.queue.push_back({nowNs() + delayNs, QByteArray(buffer, int(got))});
    else if (got == 0 || (errno != EAGAIN && errno != EINTR))
        way.ended = true;
}

bool sendAll(int fd, const QByteArray &bytes)
{
    for (int sent = 0; sent < bytes.size();) {
        const ssize_t n = send(fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += int(n);
    }
    return true;
}

// A side that took no more has gone: nothing more is handed to it.
void handOn(Way &way)
{
    while (!way.closed && !way.queue.empty() && way.queue.front().dueNs <= nowNs()) {
        if (!sendAll(way.to, way.queue.front().bytes))
            way.closed = true;
        way.queue.pop_front();
    }
    if (way.closed)
        way.queue.clear();
    if (way.ended && way.queue.empty() && !way.closed) {
        shutdown(way.to, SHUT_WR);
        way.closed = true;
    }
}

int msUntilDue(const Way &a, const Way &b)
{
    long long next = -1;
    for (const Way *way : {&a, &b}) {
        if (!way->closed && !way->queue.empty() && (next < 0 || way->queue.front().dueNs < next))
            next = way->queue.front().dueNs;
    }
    if (next < 0)
        return IdleWaitMs;
    const long long left = next - nowNs();
    return left <= 0 ? 0 : int((left + 999999) / 1000000);
}

} // namespace

TcpLatencyRelay::~TcpLatencyRelay()
{
    stop();
}

QString TcpLatencyRelay::portText() const
{
    return QStringLiteral("socket://127.0.0.1:") + QString::number(listenPort);
}

bool TcpLatencyRelay::start(quint16 serverPort, int delay)
{
    farPort = serverPort;
    delayMs = delay;
    listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (listener < 0 || bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0 || listen(listener, 8) != 0) {
        error = systemText("bind and listen");
        return false;
    }
    listenPort = ntohs(address.sin_port);
    worker = std::thread([this]() { serve(); });
    return true;
}

void TcpLatencyRelay::stop()
{
    stopping = true;
    if (worker.joinable())
        worker.join();
    if (listener >= 0)
        ::close(listener);
    listener = -1;
}

// A server that cannot be reached closes the client's connection at once,
// as a device server whose own connection failed would.
void TcpLatencyRelay::serve()
{
    while (!stopping) {
        pollfd waiter = {listener, POLLIN, 0};
        if (poll(&waiter, 1, IdleWaitMs) <= 0)
            continue;
        const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        ++taken;
        const int server = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = loopback(farPort);
        if (server >= 0 && connect(server, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) {
            noDelay(client);
            noDelay(server);
            relay(client, server);
        }
        if (server >= 0)
            ::close(server);
        ::close(client);
    }
}

// Until both sides have closed: the next client is taken only once the
// server has seen this one go, as its connect would come after the close
// over a real network. What the server sends to a client that is gone is
// dropped.
void TcpLatencyRelay::relay(int client, int server)
{
    const long long delayNs = (long long)delayMs * 1000000LL;
    Way out{client, server, {}};
    Way in{server, client, {}};
    while (!stopping && !(out.closed && in.ended)) {
        pollfd watched[2] = {{out.ended ? -1 : out.from, POLLIN, 0}, {in.ended ? -1 : in.from, POLLIN, 0}};
        poll(watched, 2, msUntilDue(out, in));
        if (watched[0].revents != 0)
            takeIn(out, delayNs);
        if (watched[1].revents != 0)
            takeIn(in, delayNs);
        handOn(out);
        handOn(in);
    }
}
