#include "tests/support/tcppeer.h"

#include <QDir>
#include <QFile>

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

// The columns of /proc/net/tcp{,6} looked at, and the states.
const int LocalColumn = 1;
const int RemoteColumn = 2;
const int StateColumn = 3;
const int InodeColumn = 9;
const char ListenState[] = "0A";
const char EstablishedState[] = "01";

} // namespace

// The kernel makes the table anew for each read, so one taken in pieces
// while other programs open and close connections may list a socket twice:
// each is taken once.
QStringList socketsOn(quint16 port, SocketEnd end)
{
    QStringList inodes;
    const QString hexPort = QStringLiteral(":%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    const int column = end == SocketEnd::Listening ? LocalColumn : RemoteColumn;
    const QLatin1String state(end == SocketEnd::Listening ? ListenState : EstablishedState);
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray &line : file.readAll().split('\n')) {
            const QStringList fields = QString::fromLatin1(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (fields.size() > InodeColumn && fields[column].endsWith(hexPort) && fields[StateColumn] == state &&
                !inodes.contains(fields[InodeColumn]))
                inodes.append(fields[InodeColumn]);
        }
    }
    return inodes;
}

int socketsOf(long long process, quint16 port, SocketEnd end)
{
    const QStringList inodes = socketsOn(port, end);
    const QDir descriptors(process == 0 ? QStringLiteral("/proc/self/fd") : QStringLiteral("/proc/%1/fd").arg(process));
    int count = 0;
    for (const QString &name : descriptors.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(descriptors.filePath(name));
        for (const QString &inode : inodes)
            count += target.endsWith(QStringLiteral("socket:[") + inode + QLatin1Char(']')) ? 1 : 0;
    }
    return count;
}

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

namespace {

// Unit 0's answer to the status read: MONITOR mode, no message.
const QByteArray StatusAnswer = "@00MS0003005D*\r";
const int HeaderAt = 3;
const int HeaderChars = 2;

} // namespace

AnswerBreaker::~AnswerBreaker()
{
    if (server.joinable())
        server.join();
}

bool AnswerBreaker::start(int answerBytes)
{
    if (!peer.listen())
        return false;
    server = std::thread([this, answerBytes]() { serve(answerBytes); });
    return true;
}

QByteArray AnswerBreaker::brokenCommand()
{
    if (server.joinable())
        server.join();
    return broken;
}

void AnswerBreaker::serve(int answerBytes)
{
    if (!peer.accept())
        return;
    QByteArray pending;
    for (;;) {
        const int end = pending.indexOf("*\r");
        if (end < 0) {
            const QByteArray more = peer.receive(1);
            if (more.isEmpty())
                break;
            pending += more;
            continue;
        }
        const QByteArray frame = pending.left(end + 2);
        pending.remove(0, end + 2);
        const QByteArray header = frame.mid(HeaderAt, HeaderChars);
        if (header == "MS") {
            peer.send(StatusAnswer);
        } else if (header == "TS") {
            peer.send(frame);
        } else {
            broken = frame;
            peer.send((frame.left(HeaderAt + HeaderChars) + "00ABCD1234*\r").left(answerBytes));
            break;
        }
    }
    peer.closeConnection();
}

RefusingPort::RefusingPort()
{
    fd = boundSocket("127.0.0.1", &boundPort);
}

bool RefusingPort::listen()
{
    return ::listen(fd, 8) == 0;
}

bool RefusingPort::anyoneCame() const
{
    return waitFor(fd, POLLIN, 0);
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
