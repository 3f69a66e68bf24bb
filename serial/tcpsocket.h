#ifndef TCPSOCKET_H
#define TCPSOCKET_H

#include <QByteArray>
#include <QString>

#include <vector>

// One TCP connection to a peer that carries plain bytes: a serial device
// server in TCP server mode, ser2net, or a layer that speaks a protocol of
// its own over it (Telnet). It knows nothing of what the bytes mean.
//
// Every wait is bounded by a deadline on Transport::clockNs(); a deadline
// that has passed already still takes what is there now. Every failure is
// kept as a named cause with the system's error, so that whoever reports it
// can say what the network did: failure() and failureText() tell the last
// one, and failureIn() reads the cause back from its text.
//
// Once the connection is found broken (closed, reset, a send refused), it
// stays so: isOpen() is false and every later send or receive fails at once
// with the same cause, never waiting out its deadline.
//
// Owns its descriptor: it can be moved, never copied.
class TcpSocket
{
public:
    enum class Failure {
        None,
        HostNotFound,    // the resolver has no address for the name
        Refused,         // the host is there, but nothing listens on the port
        NoRoute,         // no route to the host or its network
        ConnectTimedOut, // the connection was not answered before its deadline
        SendTimedOut,    // the peer took no more bytes before the deadline; still open
        Closed,          // the peer closed the connection
        ClosedSaying,    // the peer closed it right after a line of text: its own message
        Reset,           // the peer reset the connection
        System,          // any other failure of a system call: see systemError()
    };

    TcpSocket() = default;
    ~TcpSocket();
    TcpSocket(TcpSocket &&other) noexcept;
    TcpSocket &operator=(TcpSocket &&other) noexcept;
    TcpSocket(const TcpSocket &) = delete;
    TcpSocket &operator=(const TcpSocket &) = delete;

    // Splits "HOST:PORT" into its host (a name, an IPv4 address, or an IPv6
    // address in brackets, "[::1]:4001", given back without them) and its
    // port, 1 to 65535. False for anything else, with *why telling what is
    // wrong in words for the user.
    static bool splitHostPort(const QString &text, QString *host, quint16 *port, QString *why);

    // Resolves host through the system's resolver and connects to its
    // addresses in the resolver's order until one accepts, closing first
    // what was open. The connects are bounded by deadlineNs; the resolver is
    // not (a numeric address never waits on it). TCP_NODELAY is set, so a
    // short frame goes out at once. False with the cause in failure(): that
    // of the last address tried.
    bool connect(const QString &host, quint16 port, qint64 deadlineNs);
    // connect() in its two steps, for a caller that needs to know the line
    // by its address before it waits on a connect: resolve() closes what was
    // open and resolves host (address() answers after it), connectResolved()
    // connects to what it found. Either is false with the cause in failure().
    bool resolve(const QString &host, quint16 port);
    bool connectResolved(qint64 deadlineNs);
    bool isOpen() const;

    // Sends all size bytes, waiting for room until deadlineNs. A peer gone
    // never raises SIGPIPE. False when not all went out: SendTimedOut leaves
    // the connection open, anything else has broken it.
    bool sendAll(const char *data, int size, qint64 deadlineNs);
    // What has arrived, into at most room bytes, waiting until deadlineNs
    // for the first of them: the number of bytes (> 0), 0 at the deadline,
    // -1 when the connection is broken (failure() says how).
    int receive(char *into, int room, qint64 deadlineNs);
    // Bytes that have arrived and wait to be received; -1 when the system
    // cannot say.
    int pendingBytes() const;
    void close();

    Failure failure() const { return failed; }
    // The system's error number behind the failure; 0 where there is none.
    int systemError() const { return error; }
    // The cause in words, e.g. "the connection was refused"; empty for
    // None. Each cause's text begins with textOf(cause).
    QString failureText() const;
    static QString textOf(Failure cause);
    // The cause whose text begins text; None for any other text.
    static Failure failureIn(const QString &text);
    // The cause that a system error of connect, send or receive stands for.
    static Failure failureOfError(int error);
    // The last line of bytes a peer sent, when they end in a line of
    // printable text, as a peer that parts with a message of its own leaves
    // them; empty otherwise. For a layer whose peer's text is among bytes
    // of its own (Telnet's commands) to find it as the socket would.
    static QByteArray partingTextOf(const QByteArray &tail);
    // What had come and was not received yet when the connection was found
    // broken (by a send, say: a peer that parts with words of its own may
    // close while ours are on their way). The parting text is looked for in
    // it too. Empty while the connection is open.
    const QByteArray &unreadAtBreak() const { return unread; }

    // The address the host resolved to first (4 bytes for IPv4, 16 for
    // IPv6, in network order) and the port, once connect() has resolved it,
    // whether or not the connection was made: a line is known by them.
    // Empty when the name did not resolve.
    QByteArray address() const { return firstAddress; }
    quint16 port() const { return peerPort; }
    // The descriptor, for a layer above that waits on it together with
    // others; -1 when closed.
    int descriptor() const { return fd; }

private:
    // One address the host resolved to.
    struct Candidate {
        int family;
        QByteArray address; // a sockaddr_in or sockaddr_in6
    };

    bool connectTo(const Candidate &candidate, qint64 deadlineNs);
    bool fail(Failure cause, int systemError, const char *call = nullptr);
    void broken(Failure cause, int systemError, const char *call);
    void acknowledgeAtOnce();
    void keepTail(const char *bytes, int count);
    void keepUnread();

    int fd = -1;
    bool connected = false;
    Failure failed = Failure::None;
    int error = 0;
    // What the failure's text says beyond its cause: the call that failed,
    // the resolver's words, the peer's parting text, a connect's time.
    QString detail;
    QByteArray firstAddress;
    quint16 peerPort = 0;
    std::vector<Candidate> candidates;
    // The last bytes received, where a peer's parting text is found.
    QByteArray tail;
    QByteArray unread;
};

#endif // TCPSOCKET_H
