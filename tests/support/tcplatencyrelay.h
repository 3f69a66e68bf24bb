#ifndef TESTS_SUPPORT_TCPLATENCYRELAY_H
#define TESTS_SUPPORT_TCPLATENCYRELAY_H

#include <QString>

#include <atomic>
#include <thread>

// A slow network between a client and a TCP server (a device server): it
// listens on 127.0.0.1 at a port the system hands out, and for each client
// it takes connects to the server's loopback port and hands every byte on
// delayMs after it came, both ways. Each chunk is held from the moment it
// was read, so bytes that wait together still each take the whole delay.
// A side that closes is closed on the other once what it sent is through.
// Clients are served one after another, as a device server serves them.
class TcpLatencyRelay
{
public:
    TcpLatencyRelay() = default;
    ~TcpLatencyRelay();
    TcpLatencyRelay(const TcpLatencyRelay &) = delete;
    TcpLatencyRelay &operator=(const TcpLatencyRelay &) = delete;

    bool start(quint16 serverPort, int delayMs);
    void stop();
    quint16 port() const { return listenPort; }
    // "socket://127.0.0.1:PORT", the port as a device names it.
    QString portText() const;
    // Clients taken so far.
    int clients() const { return taken; }
    QString errorText() const { return error; }

private:
    void serve();
    void relay(int client, int server);

    int listener = -1;
    quint16 listenPort = 0;
    quint16 farPort = 0;
    int delayMs = 0;
    QString error;
    std::atomic<int> taken{0};
    std::atomic<bool> stopping{false};
    std::thread worker;
};

#endif // TESTS_SUPPORT_TCPLATENCYRELAY_H
