#ifndef TRACETAP_H
#define TRACETAP_H

#include "serial/posixserial.h"
#include "tools/hostlink/linesettings.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

#include <optional>
#include <thread>

// A tap on the serial line for --trace. The plugin logs only what it sends,
// and its log must stay as it is; so the plugin is given the far end of a
// pseudo-terminal of the tap's own instead of the port, and a thread relays
// the bytes between the two, writing each direction on standard error with
// the time and the side that sent it:
//   10:15:00.125 hostlink -> PLC  @00RD0100000150*\r
//   10:15:00.141 PLC -> hostlink  @00RD00FFD63A*\r
// A line is printed when a frame's carriage return has passed, or when the
// line has been quiet for a moment (a partial or garbled answer).
//
// The plugin locks only the tap's pseudo-terminal, so the tap holds the real
// port for it, call by call, as the plugin holds a port it opens itself: the
// port is opened, locked against other processes (waiting up to the
// time-out) and set up from the call's settings by the serial library before
// the call, and let go, with its own settings put back, once the call has
// returned. The relay runs only in between, so the port is never read or
// written without the lock. (The plugin's line settings cannot be read back
// from a pseudo-terminal, which keeps neither data bits nor parity; hence
// the call's settings.)
class TraceTap
{
public:
    TraceTap() = default;
    ~TraceTap();
    TraceTap(const TraceTap &) = delete;
    TraceTap &operator=(const TraceTap &) = delete;

    // Opens the pseudo-terminal; empty on success, else why not.
    QString start();
    // The path to give the plugin in place of the port.
    QString devicePath() const { return path; }

    // Takes line.port for one plugin call and starts relaying; empty on
    // success, else the serial library's text of why the port cannot be had
    // (the port is then left alone, and the call must not be made).
    QString take(const LineSettings &line);
    // Ends the relay and lets the port go; after each successful take.
    void giveBack();

    // "\r" and other control bytes escaped, so that a frame is one line.
    static QString printable(const QByteArray &bytes);

private:
    struct Direction {
        const char *label;
        int from;
        int to;
        QByteArray pending;
        qint64 firstByteMs = 0;
    };

    QString openPty();
    void relay();
    bool pass(Direction &direction);
    void passRest(Direction &direction);
    void printLines(Direction &direction, bool all);
    void keepPortSpeed();
    void stop();

    std::optional<PosixSerial> held; // the lock and the port's own settings
    int portFd = -1;                 // the relay's descriptor of the held port
    int masterFd = -1;
    int slaveFd = -1; // held open, so that the pty stays up between the plugin's calls
    int wakeFd = -1;
    termios portSettings = {};
    QString path;
    std::thread relayer;
};

#endif // TRACETAP_H
