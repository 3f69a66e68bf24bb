#ifndef TESTS_SERIAL_PTY_H
#define TESTS_SERIAL_PTY_H

#include "tests/support/pseudoterminal.h"

#include <QByteArray>
#include <QString>

#include <termios.h>

// A pseudo-terminal pair for the port under test. The test plays the PLC on
// the master side; it also holds the slave open itself, so that the port
// closing its own descriptor never hangs up the line, and so that it can look
// at the line settings and at what is queued for the port.
class Pty
{
public:
    Pty();
    ~Pty();
    Pty(const Pty &) = delete;
    Pty &operator=(const Pty &) = delete;

    bool isOpen() const { return line.isOpen(); }
    QString slavePath() const { return line.terminalPath(); }

    termios slaveSettings() const;
    void setSlaveSettings(const termios &settings);

    // Writes all of data to the master side, as the PLC would answer.
    bool send(const QByteArray &data);
    // Blocks until the port side has at least count bytes waiting to be
    // read, so that "already there" holds when the port looks.
    bool waitQueued(int count, int timeoutMs);
    // Reads exactly count bytes that the port wrote, or what came in timeoutMs.
    QByteArray take(int count, int timeoutMs);
    // Closes the master side: the port's line is hung up.
    void hangUp();

private:
    PseudoTerminal line;
};

// The lowest free descriptor number, which the next open() will return.
int nextDescriptor();

double monotonicMs();
double threadCpuMs();

#endif // TESTS_SERIAL_PTY_H
