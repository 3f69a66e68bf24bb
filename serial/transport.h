#ifndef TRANSPORT_H
#define TRANSPORT_H

#include <QByteArray>
#include <QString>

#include <functional>

// What the line unit needs of whatever carries its frames to a unit and back:
// a serial device, or a serial line reached over the network. The line unit
// decides what an answer is and how long it may take; a transport only moves
// bytes, and cuts what comes into frames at the ends the line unit names.
// Every deadline is a point on clockNs(), so that one number means the same
// to each side and no conversion lies between them.
class Transport
{
public:
    // The device's line as its user set it up. A kind of transport that has
    // no use for a setting (the framing, for a plain socket) passes it by.
    struct Settings {
        QString port;
        int baudrate = 9600;
        char parity = 'E';
        int dataBits = 7;
        int stopBits = 2;
        // How long opening may wait for the line to be free, and a frame
        // for room to go out.
        int timeoutMs = 10000;
        bool rs485 = false;
        int rtsBeforeMs = 0;
        int rtsAfterMs = 0;
    };
    // Where the lines a line or the line unit has for the log go: what a
    // user should act on (warning), and what tells the way there (debug).
    using Log = std::function<void(const QString &)>;
    struct Logs {
        Log debug;
        Log warning;
    };
    // Where a frame ends: at "*\r", or, while a longer answer is read, at
    // the delimiter CR that ends each of its frames but the last.
    enum class FrameEnd { Marker, Delimiter };

    Transport() = default;
    Transport(const Transport &) = delete;
    Transport &operator=(const Transport &) = delete;
    virtual ~Transport();

    // The monotonic clock every deadline is measured on, in nanoseconds.
    static qint64 clockNs();
    // One character's time at baud, with its start bit, data bits, parity
    // bit and stop bits; 0 for a rate of 0 or less.
    static qint64 characterNs(int baud, int dataBits, bool parity, int stopBits);
    // The data bits a line runs with for the device's setting, as a serial
    // port reads it: a count it has no size for is seven bits.
    static int dataBitsFor(int dataBits);

    // Opens the line anew with these settings, closing what was open. True
    // when it can be used; failureText() says why not.
    virtual bool open(const Settings &settings) = 0;
    virtual bool isConnected() const = 0;
    // Sends all of frame; false when it did not all go out, with the cause
    // in failureText().
    virtual bool send(const QByteArray &frame) = 0;
    // The next frame into *bytes, or as much of it as the transport holds
    // at once when it is longer. Bytes that came after the frame's end are
    // kept for the next take. False when deadlineNs passed first, with what
    // had come of a frame whose end had not (empty when nothing had), or
    // when the line is gone or hung up, with *bytes empty. What a false take
    // handed over is dropped: no later take begins with it.
    virtual bool take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes) = 0;
    // Bytes waiting to be taken now, without waiting; -1 when the line
    // cannot say.
    virtual int pendingInput() const = 0;
    // Drops whatever arrives until the line has been silent for quietNs,
    // untilNs passes, or the line is gone; *dropped gets what was dropped.
    // True when the line fell silent.
    virtual bool drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped) = 0;
    virtual void close() = 0;

    // One character's time on the line; 0 where the line has no speed.
    virtual qint64 charTimeNs() const = 0;
    // The port as its user named it, for people to read.
    virtual QString portText() const = 0;
    // What the per-port state is kept by: which line this is, and when it
    // came to be where the same number may later name another one. False
    // when the line cannot say.
    virtual bool identity(unsigned long long *device, long long *bornNs) const = 0;
    // Why opening or the last send failed, or how the line went; empty
    // when none of these happened.
    virtual QString failureText() const = 0;
    // Whether opening failed because the far end of a line that can be
    // known without it (identity() answers) did not take the connection: it
    // refused it, left it unanswered, or could not be reached. Such a line
    // got nothing, as a unit that does not answer gets nothing; false for
    // every other failure and for a line that cannot fail so.
    virtual bool unreachable() const;
};

#endif // TRANSPORT_H
