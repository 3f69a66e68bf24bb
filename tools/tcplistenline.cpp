#include "tools/tcplistenline.h"

#include "tools/failedcall.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Connections the kernel holds while the PLC is busy: one to serve, and
// room for those it turns away.
const int pendingClients = 4;

} // namespace

TcpListenLine::TcpListenLine(int port)
    : askedPort(port)
{
}

TcpListenLine::~TcpListenLine()
{
    close();
}

bool TcpListenLine::open()
{
    error.clear();
    clientLeft = false;
    return wakeUp.open(&error) && listenOnPort();
}

// SO_REUSEADDR, so that a simulator started again at once gets its port
// back from connections still closing.
bool TcpListenLine::listenOnPort()
{
    listenFd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listenFd < 0) {
        error = failedCall("socket");
        return false;
    }
    const int on = 1;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(askedPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    const char *failed = nullptr;
    if (setsockopt(listenFd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0)
        failed = "setsockopt";
    else if (bind(listenFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) < 0)
        failed = "bind";
    else if (listen(listenFd, pendingClients) < 0)
        failed = "listen";
    else if (getsockname(listenFd, reinterpret_cast<sockaddr *>(&address), &size) < 0)
        failed = "getsockname";
    if (failed) {
        const QString cause = failedCall(failed);
        error = QStringLiteral("127.0.0.1:%1: ").arg(askedPort) + cause;
        return false;
    }
    boundPort = ntohs(address.sin_port);
    return true;
}

void TcpListenLine::close()
{
    closeClient();
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
    boundPort = 0;
    wakeUp.close();
}

QString TcpListenLine::path() const
{
    return boundPort > 0 ? QStringLiteral("socket://127.0.0.1:%1").arg(boundPort) : QString();
}

// A client that is leaving (its end shut, input or not) is not yet gone: a
// newcomer waits in the kernel until take() has seen the end, so that it is
// not turned away for a client that has already left.
TcpListenLine::Ready TcpListenLine::wait(bool forInput, bool forRoom, long long untilNs)
{
    Ready ready;
    if (clientLeft) {
        clientLeft = false;
        ready.clientsGone = true;
        return ready;
    }
    const short clientEvents = short(POLLRDHUP | (forInput ? POLLIN : 0) | (forRoom ? POLLOUT : 0));
    pollfd watched[3] = {{clientFd, clientEvents, 0}, {wakeUp.fd(), POLLIN, 0}, {listenFd, POLLIN, 0}};
    const timespec left = timeLeft(untilNs);
    if (ppoll(watched, 3, untilNs < 0 ? nullptr : &left, nullptr) < 0) {
        ready.failed = errno != EINTR;
        return ready;
    }
    if (watched[1].revents) {
        wakeUp.clear();
        ready.woken = true;
    }
    const short client = watched[0].revents;
    const bool leaving = client & (POLLRDHUP | POLLHUP | POLLERR);
    ready.input = forInput && (client & (POLLIN | POLLRDHUP | POLLHUP | POLLERR));
    // Not reading, the PLC would never see the end: the line is free now.
    if (leaving && !forInput) {
        closeClient();
        ready.clientsGone = true;
    } else if (watched[2].revents && !leaving) {
        takeClient();
    }
    return ready;
}

// TCP_NODELAY: each write goes out as the pacing makes it, as a device
// server sends what its serial side brings.
void TcpListenLine::takeClient()
{
    const int newcomer = accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (newcomer < 0)
        return;
    if (clientFd >= 0) {
        ::close(newcomer);
        return;
    }
    const int on = 1;
    setsockopt(newcomer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    clientFd = newcomer;
}

void TcpListenLine::dropClient()
{
    closeClient();
    clientLeft = true;
}

void TcpListenLine::closeClient()
{
    if (clientFd >= 0)
        ::close(clientFd);
    clientFd = -1;
}

// A client leaving is no end of the line: the port takes the next.
bool TcpListenLine::take(QByteArray *into)
{
    if (clientFd < 0)
        return true;
    char chunk[4096];
    const ssize_t n = recv(clientFd, chunk, sizeof chunk, MSG_DONTWAIT);
    if (n > 0)
        into->append(chunk, int(n));
    else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
        dropClient();
    return true;
}

int TcpListenLine::put(const QByteArray &bytes)
{
    if (clientFd < 0)
        return bytes.size();
    for (;;) {
        const ssize_t n = send(clientFd, bytes.constData(), size_t(bytes.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0)
            return int(n);
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        if (errno != EINTR) {
            dropClient();
            return bytes.size();
        }
    }
}

bool TcpListenLine::heardAt(int baud)
{
    return baud == 0;
}

// The port closes first, so that a client that sees its connection end
// finds no port to come back to. The kernel sends what is queued before the
// end of the connection; input the PLC has not read would make the close a
// reset, which can throw away what the client has not read yet, so it is
// read first.
void TcpListenLine::hangUp()
{
    if (listenFd >= 0)
        ::close(listenFd);
    listenFd = -1;
    if (clientFd >= 0) {
        shutdown(clientFd, SHUT_WR);
        char chunk[4096];
        while (recv(clientFd, chunk, sizeof chunk, MSG_DONTWAIT) > 0) {
        }
    }
    closeClient();
}
