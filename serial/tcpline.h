#ifndef TCPLINE_H
#define TCPLINE_H

#include "serial/framecutter.h"
#include "serial/networklock.h"
#include "serial/tcpsocket.h"
#include "serial/transport.h"

#include <QByteArray>
#include <QString>

// A serial line behind a device server that passes its bytes over raw TCP,
// as a box in TCP server mode or ser2net in raw mode does, named by a port
// text "socket://HOST:PORT". Like a serial port, it is opened for one call
// and closed at its end: nothing stays connected between calls.
//
// The far serial line is the server's: its speed and framing are set there.
// The device's own are taken only for what a character costs on it, since
// the bytes still cross it at that pace.
//
// A connection that the server closes or resets is a line that is gone:
// every take fails at once from then on, and failureText() says how it
// ended (with the server's own words when it parted with a line of text).
//
// While the line is connected it holds the server's port against the other
// programs of this machine (NetworkLock), as a serial port is held with
// flock: the lock is taken once the host has resolved, before the connect,
// and given back when the line closes.
class TcpLine : public Transport
{
public:
    // Whether a port text names such a line: it begins with "socket://", in
    // any case, as URL schemes are. The host and port are what follows the
    // "://" of a port text, whatever its scheme.
    static bool takesPort(const QString &port);

    // What the line finds while it opens (that the lock folder cannot be
    // written) goes to logs.
    explicit TcpLine(const Logs &logs = Logs());

    // Connects to the port's host and port, the connect bounded by the
    // settings' time-out. A malformed port text and RS-485 mode (the server
    // drives its own line) are refused without connecting.
    bool open(const Settings &settings) override;
    // open() in its two steps, for a caller that needs to know which line
    // this is before it waits on the connect: locate() takes the settings
    // and resolves the host (identity() answers after it), connect() then
    // takes the port's lock, waiting up to the time-out for another program
    // to let go, and connects. Either is false with failureText() saying
    // why; a connect that fails gives the lock back at once.
    virtual bool locate(const Settings &settings);
    bool connect();
    bool isConnected() const override;
    // Waits for room as long as the settings' time-out allows.
    bool send(const QByteArray &frame) override;
    bool take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes) override;
    int pendingInput() const override;
    bool drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped) override;
    void close() override;
    qint64 charTimeNs() const override { return charNs; }
    QString portText() const override { return portName; }
    // The server's port by the first address its host resolved to, whether
    // or not the connection was made, so that a server that refuses counts
    // against the line as a unit that does not answer does, and a call that
    // connected through another of the host's addresses is still the same
    // line. Never a number a serial device has. False when the port text
    // was refused or the host did not resolve.
    bool identity(unsigned long long *device, long long *bornNs) const override;
    QString failureText() const override;
    bool unreachable() const override;

protected:
    // The connection itself, once the lock is held: a layer over the raw
    // bytes sets itself up here, its waits bounded from now on.
    virtual bool reach();
    const Logs &logs() const { return lineLogs; }
    // What the takes and the drains read through: at most room bytes that
    // came, waiting until deadlineNs for the first, as TcpSocket::receive
    // gives them. A layer over the raw bytes reads its own here.
    virtual int receiveSome(char *into, int room, qint64 deadlineNs);
    TcpSocket &connection() { return socket; }
    const TcpSocket &connection() const { return socket; }

private:
    bool lockPort();

    Logs lineLogs;
    // Before the socket, so that the connection is closed before the port
    // is given back.
    NetworkLock lock;
    TcpSocket socket;
    FrameCutter cutter;
    QString portName;
    // Why the port text or the settings were not taken.
    QString refusal;
    // Why the port's lock was not had.
    QString lockFailure;
    qint64 charNs = 0;
    int timeoutMs = 0;
};

#endif // TCPLINE_H
