#ifndef TESTS_SUPPORT_SER2NET_H
#define TESTS_SUPPORT_SER2NET_H

#include <QString>
#include <QTemporaryDir>

#include <sys/types.h>

// A ser2net of the test's own, as a device server in raw mode or with
// Telnet and RFC 2217: a TCP accepter on 127.0.0.1 and a port that was free,
// to a serial device (a simulated PLC's pseudo-terminal) at the line's
// settings, from a private YAML configuration. It runs in the foreground as
// a child of the test and is killed when the object goes.
class Ser2net
{
public:
    // How clients reach the serial line: its bytes as they are
    // (socket://), or through Telnet, which sets the line (rfc2217://).
    enum class Accepter { Raw, Rfc2217 };

    explicit Ser2net(Accepter accepter = Accepter::Raw) : accepter(accepter) {}
    ~Ser2net();
    Ser2net(const Ser2net &) = delete;
    Ser2net &operator=(const Ser2net &) = delete;

    // Starts "ser2net -n -c FILE -P PIDFILE" and waits, for timeoutMs at
    // most, until it takes connections: attempts to connect, the first that
    // is taken proving it serves. A port that another program took meanwhile
    // is given up for another. lineSettings as ser2net writes them
    // ("9600e72"). False, with errorText(), when it did not come up.
    bool start(const QString &device, const QString &lineSettings = QStringLiteral("9600e72"),
               int timeoutMs = 20000);
    // Starts it again on the port it had: the server back after kill().
    // Waited for by its listening socket, not by a connection of the test's
    // own, which would take the one client's place from a program that is
    // connecting again already (a watch).
    bool restart(int timeoutMs = 20000);
    // Ends it at once with SIGKILL, as a server that dies: the kernel closes
    // its connections.
    void kill();

    quint16 port() const { return tcpPort; }
    // "socket://127.0.0.1:PORT" or "rfc2217://127.0.0.1:PORT", the port as
    // a device names it.
    QString portText() const;
    QString errorText() const { return error; }

private:
    enum class Proof { Connection, Listener };
    bool launch(int timeoutMs, Proof proof);
    bool writeConfiguration();
    bool spawn();
    enum class Listening { Serving, Taken, NotYet };
    Listening probe() const;
    Listening listener() const;
    bool ownsListener() const;
    QString output() const;

    Accepter accepter;
    QTemporaryDir folder;
    QString devicePath;
    QString settings;
    quint16 tcpPort = 0;
    pid_t pid = -1;
    QString error;
};

#endif // TESTS_SUPPORT_SER2NET_H
