#ifndef TRACETAP_H
#define TRACETAP_H

#include "tools/hostlink/linesettings.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

#include <mutex>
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
// The plugin's line settings cannot be read back from a pseudo-terminal
// (it keeps neither data bits nor parity), so the tap sets the port up from
// the command line's settings itself.
class TraceTap
{
public:
    TraceTap() = default;
    ~TraceTap();
    TraceTap(const TraceTap &) = delete;
    TraceTap &operator=(const TraceTap &) = delete;

    // Opens the port with the settings and starts relaying; empty on
    // success, else why not.
    QString start(const QString &port, const LineSettings &settings);
    // Sets the port up anew, for a scan that goes through line settings;
    // empty on success, else why not.
    QString setLine(const LineSettings &settings);
    // The path to give the plugin in place of the port.
    QString devicePath() const { return path; }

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

    QString openPort(const QString &port, const LineSettings &settings);
    QString openPty();
    void relay();
    bool pass(Direction &direction);
    void printLines(Direction &direction, bool all);
    void keepPortSpeed();
    void stop();

    int portFd = -1;
    int masterFd = -1;
    int slaveFd = -1; // held open, so that the pty stays up between the plugin's calls
    int wakeFd = -1;
    std::mutex settingsMutex; // portSettings and the port's set-up, between setLine and the relay
    termios portSettings = {};
    QString device;
    QString path;
    std::thread relayer;
};

#endif // TRACETAP_H
