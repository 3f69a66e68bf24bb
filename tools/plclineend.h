#ifndef PLCLINEEND_H
#define PLCLINEEND_H

#include "tools/wakeupevent.h"

#include <QByteArray>
#include <QString>

#include <ctime>

// The simulated PLC's end of the line its client talks over: a
// pseudo-terminal (PtyLine), or a TCP port with the serial line of a device
// server behind it (TcpListenLine). The PLC's command handling, its pacing
// and its faults know the line by this alone. Only the serving thread calls
// it, apart from wake().
class PlcLineEnd
{
public:
    // What ended a wait().
    struct Ready {
        bool input = false;       // the client sent something, or left: take() tells
        bool woken = false;       // wake() was called
        bool clientsGone = false; // the last client left the line
        bool failed = false;      // the line cannot be waited on
    };

    PlcLineEnd() = default;
    virtual ~PlcLineEnd() = default;
    PlcLineEnd(const PlcLineEnd &) = delete;
    PlcLineEnd &operator=(const PlcLineEnd &) = delete;

    // false and errorText() on failure.
    virtual bool open() = 0;
    virtual void close() = 0;
    // What a client opens as its port, once open.
    virtual QString path() const = 0;
    QString errorText() const { return error; }

    // Waits for input (when forInput), room for output (when forRoom), a
    // client leaving or wake(), until untilNs (< 0: no deadline).
    virtual Ready wait(bool forInput, bool forRoom, long long untilNs) = 0;
    // Makes a wait() return; from any thread.
    void wake() { wakeUp.raise(); }
    // Appends what the client sent; false once the line is gone for good.
    virtual bool take(QByteArray *into) = 0;
    // Writes what the line has room for: the bytes written, 0 when it is
    // full, -1 once it is gone for good.
    virtual int put(const QByteArray &bytes) = 0;
    // Asked once for each frame as the PLC takes it: whether the client had
    // set the line to this baud rate (0: any will do).
    virtual bool heardAt(int baud) = 0;
    // Closes the line for good, once the client has had the bytes sent.
    virtual void hangUp() = 0;

    // CLOCK_MONOTONIC in nanoseconds, the clock of every due time.
    static long long nowNs();
    // What is left of the time until untilNs, never below 0, for ppoll().
    static timespec timeLeft(long long untilNs);

protected:
    // Raised by wake(); each kind waits on it beside its line.
    WakeUpEvent wakeUp;
    // Why the line could not be had, for errorText().
    QString error;
};

#endif // PLCLINEEND_H
