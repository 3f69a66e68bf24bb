#ifndef TESTS_SUPPORT_TCPPEER_H
#define TESTS_SUPPORT_TCPPEER_H

#include <QByteArray>
#include <QString>

// The far end of a TCP connection, played by a test: a listening socket on
// a loopback address and a port the system hands out, and the connection it
// accepts. Every wait is bounded.
class TcpPeer
{
public:
    TcpPeer() = default;
    ~TcpPeer();
    TcpPeer(const TcpPeer &) = delete;
    TcpPeer &operator=(const TcpPeer &) = delete;

    // Listens on address ("127.0.0.1" or "::1"), port 0; backlog as listen()
    // takes it. false and errorText() on failure.
    bool listen(const char *address = "127.0.0.1", int backlog = 8);
    quint16 port() const { return boundPort; }
    QString errorText() const { return error; }

    // Takes the next connection, waiting up to timeoutMs.
    bool accept(int timeoutMs = 10000);
    bool send(const QByteArray &bytes);
    // What comes until count bytes are in or timeoutMs has passed.
    QByteArray receive(int count, int timeoutMs = 10000);
    // Ends the accepted connection with a FIN, or with a reset (SO_LINGER 0).
    void closeConnection();
    void resetConnection();

private:
    int listener = -1;
    int connection = -1;
    quint16 boundPort = 0;
    QString error;
};

// A loopback port on which every connect is refused, for as long as the
// object lives: bound but never listening, so that the system hands it to
// no one else meanwhile.
class RefusingPort
{
public:
    RefusingPort();
    ~RefusingPort();
    RefusingPort(const RefusingPort &) = delete;
    RefusingPort &operator=(const RefusingPort &) = delete;

    bool isBound() const { return fd >= 0; }
    quint16 port() const { return boundPort; }

private:
    int fd = -1;
    quint16 boundPort = 0;
};

// A loopback port that was free a moment ago: bound to port 0, read back and
// let go, for a server that must be told its port (ser2net). Another program
// may take it meanwhile, so the server's start is tried again on another
// when it cannot bind. 0 when none could be had.
quint16 freshLoopbackPort();

#endif // TESTS_SUPPORT_TCPPEER_H
