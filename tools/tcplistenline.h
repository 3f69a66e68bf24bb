#ifndef TCPLISTENLINE_H
#define TCPLISTENLINE_H

#include "tools/plclineend.h"

#include <QByteArray>
#include <QString>

// A simulated PLC behind a serial device server in TCP server mode, raw:
// it listens on 127.0.0.1 and the bytes of a connection are those of the
// serial line behind it, both ways. One client at a time: one that comes
// while another is connected is accepted and closed at once, as a device
// server refuses a port in use, and once the client leaves the next one is
// taken. What the PLC sends while no client is connected goes out on the
// serial side and is lost. A client over TCP sets no line speed.
class TcpListenLine : public PlcLineEnd
{
public:
    // 0: any free port.
    explicit TcpListenLine(int port);
    ~TcpListenLine() override;

    bool open() override;
    void close() override;
    // "socket://127.0.0.1:PORT", the port the one bound.
    QString path() const override;

    Ready wait(bool forInput, bool forRoom, long long untilNs) override;
    bool take(QByteArray *into) override;
    int put(const QByteArray &bytes) override;
    // Only "any speed" is ever heard.
    bool heardAt(int baud) override;
    // The client's connection ends after the bytes sent, and the port
    // takes no client after it.
    void hangUp() override;

private:
    bool listenOnPort();
    void takeClient();
    void dropClient();
    void closeClient();

    int askedPort;
    int boundPort = 0;
    int listenFd = -1;
    int clientFd = -1;
    bool clientLeft = false; // seen by take() or put(), not yet told by wait()
};

#endif // TCPLISTENLINE_H
