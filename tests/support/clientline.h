#ifndef TESTS_SUPPORT_CLIENTLINE_H
#define TESTS_SUPPORT_CLIENTLINE_H

#include <QByteArray>
#include <QString>

// The client end of a simulated PLC's line: its pty, or its TCP port when
// the path is "socket://HOST:PORT". Every wait ends at a deadline.
class ClientLine
{
public:
    enum Settings { MakeRaw, LikeTheDriver, AsFound };
    // MakeRaw sets raw mode; LikeTheDriver sets raw mode with the driver's
    // default line (9600 baud, 7 data bits, even parity, 2 stop bits), which
    // a pty cannot take in full; AsFound keeps whatever the line was left in.
    // A TCP connection has no settings to take.
    explicit ClientLine(const QString &path, Settings settings = MakeRaw);
    ~ClientLine();
    ClientLine(const ClientLine &) = delete;
    ClientLine &operator=(const ClientLine &) = delete;

    bool isOpen() const;
    // Whether the settings were applied (always true for AsFound).
    bool configured() const;
    bool send(const QByteArray &bytes);
    // Everything read until `frames` terminators "*\r" have come, the line
    // hangs up or timeoutMs has passed.
    QByteArray receive(int frames = 1, int timeoutMs = 2000);
    // Everything read until a CR, which ends every frame of a longer answer
    // (the delimiter alone or "*\r"), the line hangs up or timeoutMs has passed.
    QByteArray receiveFrame(int timeoutMs = 2000);
    // Everything read until the line hangs up (over TCP: the connection
    // ends) or timeoutMs has passed.
    QByteArray receiveUntilHangUp(int timeoutMs = 2000);
    // Everything read until at least count bytes have come, the line hangs
    // up or timeoutMs has passed: for bytes whose frames may interleave.
    QByteArray receiveBytes(int count, int timeoutMs = 2000);
    bool hungUp() const;

private:
    QByteArray receiveWhile(int frames, const char *end, int timeoutMs, int count = -1);

    int fd;
    bool overTcp;
    bool settingsTaken = true;
    bool hangUpSeen = false;
};

#endif // TESTS_SUPPORT_CLIENTLINE_H
