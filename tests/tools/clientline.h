#ifndef CLIENTLINE_H
#define CLIENTLINE_H

#include <QByteArray>
#include <QString>

// The client end of a simulated PLC's pty, opened raw the way the driver
// opens a serial port. Every wait ends at a deadline.
class ClientLine
{
public:
    explicit ClientLine(const QString &path);
    ~ClientLine();
    ClientLine(const ClientLine &) = delete;
    ClientLine &operator=(const ClientLine &) = delete;

    bool isOpen() const;
    bool send(const QByteArray &bytes);
    // Everything read until `frames` terminators "*\r" have come, the line
    // hangs up or timeoutMs has passed.
    QByteArray receive(int frames = 1, int timeoutMs = 2000);
    // Everything read until the line hangs up or timeoutMs has passed.
    QByteArray receiveUntilHangUp(int timeoutMs = 2000);
    bool hungUp() const;

private:
    QByteArray receiveWhile(int frames, int timeoutMs);

    int fd;
    bool hangUpSeen = false;
};

#endif // CLIENTLINE_H
