#ifndef PTYLINE_H
#define PTYLINE_H

#include "tools/plclineend.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

// The pseudo-terminal a simulated PLC serves on: the master end it reads and
// writes, and what it takes to make a pty behave like a serial line to a
// driver that opens the slave end. path() is the slave's device path. Bytes
// that no client reads stay on the line for the next one to open it. The
// line's speed is put back to 50 baud before every answer and whenever the
// last client closes the line, so that each client's set-up changes
// something (see resetSpeed).
class PtyLine : public PlcLineEnd
{
public:
    PtyLine() = default;
    ~PtyLine() override;

    // Opens a fresh pty.
    bool open() override;
    void close() override;
    QString path() const override;

    Ready wait(bool forInput, bool forRoom, long long untilNs) override;
    bool take(QByteArray *into) override;
    int put(const QByteArray &bytes) override;
    // The speed the client set up, which the line then loses again.
    bool heardAt(int baud) override;
    // Lets a reading client take the bytes already sent first, for at most
    // half a second.
    void hangUp() override;

private:
    bool openPty();
    bool watchClients();
    // false when the line's settings cannot be read or set.
    bool resetSpeed();
    bool setTo(int baud);

    int masterFd = -1;
    int slaveFd = -1; // held open for the line's whole life (see PtyPair)
    int closeWatchFd = -1;
    int clients = 0;
    speed_t clientSpeed = 0; // the one the client set up, kept while it stays
    QString name;
};

#endif // PTYLINE_H
