#include "tests/support/tcppeer.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

QString systemText(const char *call)
{
    return QLatin1String(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
}

bool waitFor(int fd, short events, int timeoutMs)
{
    pollfd waiter = {fd, events, 0};
    return poll(&waiter, 1, timeoutMs) > 0;
}

// A socket bound to address, port 0; -1 on failure. *port gets the port.
int boundSocket(const char *address, quint16 *port)
{
    sockaddr_storage storage = {};
    socklen_t length = 0;
    int family = AF_INET;
    auto *v4 = reinterpret_cast<sockaddr_in *>(&storage);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(&storage);
    if (inet_pton(AF_INET, address, &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        length = sizeof *v4;
    } else if (inet_pton(AF_INET6, address, &v6->sin6_addr) == 1) {
        family = v6->sin6_family = AF_INET6;
        length = sizeof *v6;
    } else {
        errno = EINVAL;
        return -1;
    }
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (bind(fd, reinterpret_cast<sockaddr *>(&storage), length) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr *>(&storage), &length) != 0) {
        ::close(fd);
        return -1;
    }
    *port = ntohs(family == AF_INET ? v4->sin_port : v6->sin6_port);
    return fd;
}

} // namespace

TcpPeer::~TcpPeer()
{
    closeConnection();
    if (listener >= 0)
        ::close(listener);
}

bool TcpPeer::listen(const char *address, int backlog)
{
    listener = boundSocket(address, &boundPort);
    if (listener < 0 || ::listen(listener, backlog) != 0) {
        error = systemText("bind and listen");
        return false;
    }
    return true;
}

bool TcpPeer::accept(int timeoutMs)
{
    closeConnection();
    if (!waitFor(listener, POLLIN, timeoutMs)) {
        error = QStringLiteral("no connection came");
        return false;
    }
    connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0)
        error = systemText("accept");
    return connection >= 0;
}

bool TcpPeer::send(const QByteArray &bytes)
{
    return ::send(connection, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == bytes.size();
}

QByteArray TcpPeer::receive(int count, int timeoutMs)
{
    QByteArray got;
    char buffer[256];
    while (got.size() < count && waitFor(connection, POLLIN, timeoutMs)) {
        const ssize_t n = recv(connection, buffer, sizeof buffer, 0);
        if (n <= 0)
            break;
        got.append(buffer, int(n));
    }
    return got;
}

void TcpPeer::closeConnection()
{
    if (connection >= 0)
        ::close(connection);
    connection = -1;
}

void TcpPeer::resetConnection()
{
    const linger abrupt = {1, 0};
    setsockopt(connection, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    closeConnection();
}

RefusingPort::RefusingPort()
{
    fd = boundSocket("127.0.0.1", &boundPort);
}

RefusingPort::~RefusingPort()
{
    if (fd >= 0)
        ::close(fd);
}

quint16 freshLoopbackPort()
{
    quint16 port = 0;
    const int fd = boundSocket("127.0.0.1", &port);
    if (fd < 0)
        return 0;
    ::close(fd);
    return port;
}
