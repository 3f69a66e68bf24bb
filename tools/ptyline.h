#ifndef PTYLINE_H
#define PTYLINE_H

#include <QByteArray>
#include <QString>

#include <termios.h>

// The pseudo-terminal a simulated PLC serves on: the master end it reads and
// writes, and what it takes to make a pty behave like a serial line to a
// driver that opens the slave end. Only the serving thread calls it, apart
// from wake().
class PtyLine
{
public:
    // What ended a wait().
    struct Ready {
        bool input = false;       // the client sent something
        bool woken = false;       // wake() was called
        bool clientsGone = false; // the last client closed the line
        bool failed = false;      // the line cannot be waited on
    };

    PtyLine() = default;
    ~PtyLine();
    PtyLine(const PtyLine &) = delete;
    PtyLine &operator=(const PtyLine &) = delete;

    // Opens a fresh pty; false and errorText() on failure.
    bool open();
    void close();
    QString path() const;
    QString errorText() const;

    // Waits for input (when forInput), room for output (when forRoom), a
    // client leaving or wake(), until untilNs (< 0: no deadline).
    Ready wait(bool forInput, bool forRoom, long long untilNs);
    // Makes a wait() return; from any thread.
    void wake();
    // Appends what the client sent; false once the line is gone.
    bool take(QByteArray *into);
    // Writes what the line has room for: the bytes written, 0 when it is
    // full, -1 once it is gone.
    int put(const QByteArray &bytes);
    // Waits until deadlineNs; false when wake() cut the wait short.
    bool pauseUntil(long long deadlineNs);

    // False when the line's settings cannot be read or set.
    bool resetSpeed();
    // Whether the client set the line to this baud rate (0: any).
    bool setTo(int baud);
    void hangUp();

    // CLOCK_MONOTONIC in nanoseconds, the clock of every due time.
    static long long nowNs();

private:
    bool openPty();
    bool openWakeUp();
    bool watchClients();

    int masterFd = -1;
    int slaveFd = -1; // held open for the line's whole life (see PtyPair)
    int wakeFd = -1;
    int closeWatchFd = -1;
    int clients = 0;
    speed_t clientSpeed = 0; // the one the client set up, kept while it stays
    QString name;
    QString error;
};

#endif // PTYLINE_H
