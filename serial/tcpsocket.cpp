#include "serial/tcpsocket.h"

#include "serial/transport.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

struct FailureRow {
    TcpSocket::Failure cause;
    const char *text;
};

// Each cause's text; what the failure knows beyond it follows in brackets,
// or after the colon for the peer's own words.
const FailureRow FailureTexts[] = {
    {TcpSocket::Failure::HostNotFound, "the host name was not found"},
    {TcpSocket::Failure::Refused, "the connection was refused"},
    {TcpSocket::Failure::NoRoute, "there is no route to the host"},
    {TcpSocket::Failure::ConnectTimedOut, "the connection was not answered in time"},
    {TcpSocket::Failure::SendTimedOut, "the peer took no more bytes in time"},
    {TcpSocket::Failure::Closed, "the connection was closed by the peer"},
    {TcpSocket::Failure::ClosedSaying, "the peer closed the connection, saying: "},
    {TcpSocket::Failure::Reset, "the connection was reset by the peer"},
    {TcpSocket::Failure::System, "a network call failed"},
};

// What is wrong with a "HOST:PORT" text.
const char NoPortText[] = "no port after the host: give HOST:PORT";
const char NoHostText[] = "no host before the port: give HOST:PORT";
const char BadPortText[] = "the port must be a number from 1 to 65535";
const char UnclosedBracketText[] = "the IPv6 address lacks its closing ']': give [ADDRESS]:PORT";
const char BareIpv6Text[] = "an IPv6 address goes in brackets: give [ADDRESS]:PORT";

const int PortDigits = 5;
const int HighestPort = 65535;
// Enough for a device server's one-line message ("Port already in use").
const int TailBytes = 128;
// As much of what had not been received when a send broke the connection
// as a parting message and what a layer above wraps it in take.
const int UnreadBytes = 1024;
const qint64 NsPerMs = 1000000;

// Rounded up, so that poll never wakes before the deadline.
int msUntil(qint64 deadlineNs)
{
    const qint64 left = deadlineNs - Transport::clockNs();
    if (left <= 0)
        return 0;
    return int((left + NsPerMs - 1) / NsPerMs);
}

// The poll events, 0 at the deadline, -1 when the wait failed.
int waitFor(int fd, short events, qint64 deadlineNs)
{
    for (;;) {
        pollfd waiter = {fd, events, 0};
        const int ready = poll(&waiter, 1, msUntil(deadlineNs));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? waiter.revents : ready;
    }
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

bool isPrintable(const QByteArray &text)
{
    for (char c : text) {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

bool resolverMissed(int code)
{
    switch (code) {
    case EAI_NONAME:
    case EAI_AGAIN:
    case EAI_FAIL:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
        return true;
    default:
        return false;
    }
}

QByteArray addressBytes(const addrinfo *address)
{
    if (address->ai_family == AF_INET) {
        const auto *v4 = reinterpret_cast<const sockaddr_in *>(address->ai_addr);
        return QByteArray(reinterpret_cast<const char *>(&v4->sin_addr), sizeof v4->sin_addr);
    }
    if (address->ai_family == AF_INET6) {
        const auto *v6 = reinterpret_cast<const sockaddr_in6 *>(address->ai_addr);
        return QByteArray(reinterpret_cast<const char *>(&v6->sin6_addr), sizeof v6->sin6_addr);
    }
    return QByteArray();
}

} // namespace

TcpSocket::~TcpSocket()
{
    close();
}

TcpSocket::TcpSocket(TcpSocket &&other) noexcept
    : fd(std::exchange(other.fd, -1)),
      connected(std::exchange(other.connected, false)),
      failed(other.failed),
      error(other.error),
      detail(std::move(other.detail)),
      firstAddress(std::move(other.firstAddress)),
      peerPort(other.peerPort),
      candidates(std::move(other.candidates)),
      tail(std::move(other.tail))
{
}

TcpSocket &TcpSocket::operator=(TcpSocket &&other) noexcept
{
    if (this != &other) {
        close();
        fd = std::exchange(other.fd, -1);
        connected = std::exchange(other.connected, false);
        failed = other.failed;
        error = other.error;
        detail = std::move(other.detail);
        firstAddress = std::move(other.firstAddress);
        peerPort = other.peerPort;
        candidates = std::move(other.candidates);
        tail = std::move(other.tail);
    }
    return *this;
}

bool TcpSocket::splitHostPort(const QString &text, QString *host, quint16 *port, QString *why)
{
    QString portText;
    if (text.startsWith(QLatin1Char('['))) {
        const int closing = text.indexOf(QLatin1Char(']'));
        if (closing < 0) {
            *why = QLatin1String(UnclosedBracketText);
            return false;
        }
        *host = text.mid(1, closing - 1);
        if (text.mid(closing + 1, 1) != QLatin1String(":")) {
            *why = QLatin1String(NoPortText);
            return false;
        }
        portText = text.mid(closing + 2);
    } else {
        const int colon = text.lastIndexOf(QLatin1Char(':'));
        if (colon < 0) {
            *why = QLatin1String(NoPortText);
            return false;
        }
        *host = text.left(colon);
        if (host->contains(QLatin1Char(':'))) {
            *why = QLatin1String(BareIpv6Text);
            return false;
        }
        portText = text.mid(colon + 1);
    }
    if (host->isEmpty()) {
        *why = QLatin1String(NoHostText);
        return false;
    }
    if (portText.isEmpty()) {
        *why = QLatin1String(NoPortText);
        return false;
    }
    bool digits = portText.size() <= PortDigits;
    for (QChar c : portText)
        digits = digits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
    const int number = digits ? portText.toInt() : 0;
    if (number < 1 || number > HighestPort) {
        *why = QLatin1String(BadPortText);
        return false;
    }
    *port = quint16(number);
    return true;
}

bool TcpSocket::connect(const QString &host, quint16 port, qint64 deadlineNs)
{
    return resolve(host, port) && connectResolved(deadlineNs);
}

bool TcpSocket::resolve(const QString &host, quint16 port)
{
    close();
    failed = Failure::None;
    error = 0;
    detail.clear();
    tail.clear();
    unread.clear();
    firstAddress.clear();
    candidates.clear();
    peerPort = port;
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo *found = nullptr;
    const int code = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &found);
    if (code != 0) {
        if (code == EAI_SYSTEM)
            return fail(Failure::System, errno, "getaddrinfo");
        detail = QString::fromLocal8Bit(gai_strerror(code));
        failed = resolverMissed(code) ? Failure::HostNotFound : Failure::System;
        return false;
    }
    for (const addrinfo *address = found; address != nullptr; address = address->ai_next) {
        const QByteArray bytes = addressBytes(address);
        if (bytes.isEmpty())
            continue;
        if (firstAddress.isEmpty())
            firstAddress = bytes;
        candidates.push_back({address->ai_family, QByteArray(reinterpret_cast<const char *>(address->ai_addr),
                                                             int(address->ai_addrlen))});
    }
    freeaddrinfo(found);
    if (candidates.empty()) {
        failed = Failure::HostNotFound;
        return false;
    }
    return true;
}

bool TcpSocket::connectResolved(qint64 deadlineNs)
{
    close();
    const qint64 startNs = Transport::clockNs();
    for (const Candidate &candidate : candidates) {
        connected = connectTo(candidate, deadlineNs);
        if (connected)
            return true;
    }
    if (failed == Failure::ConnectTimedOut)
        detail = QString::number((Transport::clockNs() - startNs) / NsPerMs) + QStringLiteral(" ms");
    return false;
}

// Non-blocking, so that the connect waits no longer than its deadline;
// never inherited by the host's children.
bool TcpSocket::connectTo(const Candidate &candidate, qint64 deadlineNs)
{
    fd = socket(candidate.family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(Failure::System, errno, "socket");
    const auto *address = reinterpret_cast<const sockaddr *>(candidate.address.constData());
    if (::connect(fd, address, socklen_t(candidate.address.size())) != 0) {
        if (errno != EINPROGRESS && errno != EINTR)
            return fail(failureOfError(errno), errno, "connect");
        const int events = waitFor(fd, POLLOUT, deadlineNs);
        if (events == 0)
            return fail(Failure::ConnectTimedOut, 0);
        if (events < 0)
            return fail(Failure::System, errno, "poll");
        int outcome = 0;
        socklen_t size = sizeof outcome;
        if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &outcome, &size) != 0)
            return fail(Failure::System, errno, "getsockopt");
        if (outcome != 0)
            return fail(failureOfError(outcome), outcome, "connect");
    }
    const int on = 1;
    if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
        return fail(Failure::System, errno, "setsockopt");
    acknowledgeAtOnce();
    failed = Failure::None;
    error = 0;
    detail.clear();
    tail.clear();
    return true;
}

// A failure to connect: the descriptor goes, and the cause stays.
bool TcpSocket::fail(Failure cause, int systemError, const char *call)
{
    failed = cause;
    error = systemError;
    detail = cause == Failure::System ? QLatin1String(call) + QStringLiteral(": ") +
                                            QString::fromLocal8Bit(strerror(systemError))
                                      : QString();
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    return false;
}

// A connection found broken is closed at once; what the peer said last,
// when it parted with a line of text, is its cause.
void TcpSocket::broken(Failure cause, int systemError, const char *call)
{
    keepUnread();
    const QByteArray parting = partingTextOf(tail);
    if ((cause == Failure::Closed || cause == Failure::Reset) && !parting.isEmpty()) {
        failed = Failure::ClosedSaying;
        error = systemError;
        detail = QString::fromLatin1(parting);
    } else {
        fail(cause, systemError, call);
    }
    connected = false;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

bool TcpSocket::isOpen() const
{
    return connected;
}

bool TcpSocket::sendAll(const char *data, int size, qint64 deadlineNs)
{
    if (!connected)
        return false;
    failed = Failure::None;
    int sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, size_t(size - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += int(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            broken(failureOfError(errno), errno, "send");
            return false;
        }
        // An error or a hang-up shows in the next send.
        const int events = waitFor(fd, POLLOUT, deadlineNs);
        if (events == 0) {
            failed = Failure::SendTimedOut;
            return false;
        }
        if (events < 0) {
            broken(Failure::System, errno, "poll");
            return false;
        }
    }
    return true;
}

int TcpSocket::receive(char *into, int room, qint64 deadlineNs)
{
    if (!connected)
        return -1;
    if (room <= 0)
        return 0;
    for (;;) {
        const int events = waitFor(fd, POLLIN, deadlineNs);
        if (events == 0)
            return 0;
        if (events < 0) {
            broken(Failure::System, errno, "poll");
            return -1;
        }
        const ssize_t n = recv(fd, into, size_t(room), 0);
        if (n > 0) {
            acknowledgeAtOnce();
            keepTail(into, int(n));
            return int(n);
        }
        if (n == 0) {
            broken(Failure::Closed, 0, "recv");
            return -1;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            broken(failureOfError(errno), errno, "recv");
            return -1;
        }
    }
}

// A device server that sends with Nagle's algorithm on (ser2net does) holds
// the rest of an answer until its first piece is acknowledged, and Linux
// delays an acknowledgement by up to 40 ms: a wait as long as the whole
// exchange at 9600 baud, for every frame of more than one piece. The kernel
// leaves quick acknowledgement on its own after a while, so it is asked for
// again after every read. Where it cannot be had, acknowledgements are only
// slower: nothing fails for it.
void TcpSocket::acknowledgeAtOnce()
{
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
}

// Data that came before a reset stays readable until the descriptor goes.
void TcpSocket::keepUnread()
{
    unread.clear();
    char buffer[UnreadBytes];
    while (fd >= 0 && unread.size() < UnreadBytes) {
        const ssize_t n = recv(fd, buffer, size_t(UnreadBytes - unread.size()), MSG_DONTWAIT);
        if (n <= 0)
            break;
        unread.append(buffer, int(n));
        keepTail(buffer, int(n));
    }
}

void TcpSocket::keepTail(const char *bytes, int count)
{
    tail.append(bytes, count);
    if (tail.size() > TailBytes)
        tail.remove(0, tail.size() - TailBytes);
}

// The peer's last line, when the last bytes it sent were a line of
// printable text: a frame of bytes never ends in a line feed.
QByteArray TcpSocket::partingTextOf(const QByteArray &tail)
{
    if (!tail.endsWith('\n'))
        return QByteArray();
    int end = tail.size();
    while (end > 0 && isLineEnd(tail.at(end - 1)))
        --end;
    int begin = end;
    while (begin > 0 && !isLineEnd(tail.at(begin - 1)))
        --begin;
    const QByteArray line = tail.mid(begin, end - begin).trimmed();
    return isPrintable(line) ? line : QByteArray();
}

int TcpSocket::pendingBytes() const
{
    int count = 0;
    if (fd < 0 || ioctl(fd, FIONREAD, &count) != 0)
        return -1;
    return count;
}

void TcpSocket::close()
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
    connected = false;
}

QString TcpSocket::textOf(Failure cause)
{
    for (const FailureRow &row : FailureTexts) {
        if (row.cause == cause)
            return QLatin1String(row.text);
    }
    return QString();
}

QString TcpSocket::failureText() const
{
    const QString text = textOf(failed);
    if (detail.isEmpty() || failed == Failure::None)
        return text;
    if (failed == Failure::ClosedSaying)
        return text + detail;
    return text + QStringLiteral(" (") + detail + QLatin1Char(')');
}

TcpSocket::Failure TcpSocket::failureIn(const QString &text)
{
    for (const FailureRow &row : FailureTexts) {
        if (text.startsWith(QLatin1String(row.text)))
            return row.cause;
    }
    return Failure::None;
}

TcpSocket::Failure TcpSocket::failureOfError(int error)
{
    switch (error) {
    case ECONNREFUSED:
        return Failure::Refused;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return Failure::NoRoute;
    case ECONNRESET:
        return Failure::Reset;
    case EPIPE:
        return Failure::Closed;
    default:
        return Failure::System;
    }
}
