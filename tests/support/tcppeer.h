#ifndef TESTS_SUPPORT_TCPPEER_H
#define TESTS_SUPPORT_TCPPEER_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <thread>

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

// A device server that breaks off in the middle of an answer: it takes one
// connection, answers the line unit's status read and sync markers as unit
// 0 does, and to the first other command sends the first bytes of an answer
// with that command's header, then closes the connection. Runs on a thread
// of its own from start() until the connection is closed.
class AnswerBreaker
{
public:
    AnswerBreaker() = default;
    ~AnswerBreaker();
    AnswerBreaker(const AnswerBreaker &) = delete;
    AnswerBreaker &operator=(const AnswerBreaker &) = delete;

    bool start(int answerBytes);
    quint16 port() const { return peer.port(); }
    QString errorText() const { return peer.errorText(); }
    // The command it broke off the answer to, once the thread is done.
    QByteArray brokenCommand();

private:
    void serve(int answerBytes);

    TcpPeer peer;
    QByteArray broken;
    std::thread server;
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
    // From now on the port takes connections, which it queues unanswered.
    bool listen();
    // Whether a connection was made since listen(), even one that closed
    // again: it waits to be accepted.
    bool anyoneCame() const;

private:
    int fd = -1;
    quint16 boundPort = 0;
};

// A loopback port that was free a moment ago: bound to port 0, read back and
// let go, for a server that must be told its port (ser2net). Another program
// may take it meanwhile, so the server's start is tried again on another
// when it cannot bind. 0 when none could be had.
quint16 freshLoopbackPort();

// The inodes of the TCP sockets of any process on this machine that listen
// on port, or that are connected to port at the far end, as /proc/net tells.
enum class SocketEnd { Listening, ConnectedTo };
QStringList socketsOn(quint16 port, SocketEnd end);
// How many of them the process (0: this one) has open.
int socketsOf(long long process, quint16 port, SocketEnd end);

#endif // TESTS_SUPPORT_TCPPEER_H
