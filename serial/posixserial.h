#ifndef POSIXSERIAL_H
#define POSIXSERIAL_H

#include "serial/framecutter.h"
#include "serial/transport.h"
#include "serial/uucplock.h"

#include <QByteArray>
#include <QString>

#include <linux/serial.h>
#include <termios.h>

// One serial device opened and configured through termios for the length of
// one read or write call. Sends bytes and reads back one answer frame; knows
// nothing of Host Link beyond where a frame ends.
// Owns its descriptor: it can be moved, never copied.
class PosixSerial : public Transport
{
public:
    // Opens the line, takes it for this process alone with flock and the
    // device's lock file in the build's lock folder (waiting up to timeoutMs
    // in all for other processes to let go) and configures it; the outcome
    // is in isConnected() and errorText.
    PosixSerial(const QString &port, int baudrate, char parity, int dataBits, int stopBits, int timeoutMs);
    // The same from a device's settings, and in RS-485 mode when they ask
    // for it (see enableRs485).
    explicit PosixSerial(const Settings &settings);
    PosixSerial(PosixSerial &&other) noexcept;
    // The file a port text names: a bare name lives below /dev/ ("ttyS0"),
    // a text that holds "/dev/" is taken as it is. A path elsewhere (a link
    // that socat or udev made, "/tmp/ttyV0") is taken as it is when no
    // such name exists below /dev/.
    static QString devicePath(const QString &port);
    PosixSerial(const PosixSerial &) = delete;
    PosixSerial &operator=(const PosixSerial &) = delete;
    PosixSerial &operator=(PosixSerial &&) = delete;
    ~PosixSerial() override;

    bool isConnected() const override;
    // Puts the line in the kernel's RS-485 mode: RTS on while a frame goes
    // out, with these delays before and after it. The mode the line had is
    // put back on close. False, and errorText, when it has no such mode (a
    // pseudo-terminal, most USB adapters); the line is then not connected.
    bool enableRs485(int rtsBeforeMs, int rtsAfterMs);
    // Sends all of data, waiting for room as long as timeoutMs allows.
    // Returns data.size() when the whole frame went out, else what was sent
    // before the failure or the deadline (-1 when nothing was), with errno
    // telling why. Starts the time serialRead waits for the answer.
    int serialWrite(QByteArray data);
    // Waits for one answer frame, up to "*\r", 256 bytes or the deadline,
    // whichever comes first. The deadline is timeoutMs after the last
    // serialWrite began, so a second read after a frame that was not the
    // answer waits no longer than the first; without a write it is timeoutMs
    // from now. Returns the number of bytes read, or -1 on a time-out or
    // hang-up (timedOut true) or a failed read (timedOut false).
    int serialRead();
    void serialClose();

    // The line as a transport. open() is the constructor's work again, on
    // a line closed first. A take waits until the deadline it is given and
    // leaves serialRead's own as it was; a frame it takes is cut as
    // serialRead cuts one. A failed send's cause is the system's message.
    bool open(const Settings &settings) override;
    bool send(const QByteArray &frame) override;
    bool take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes) override;
    int pendingInput() const override;
    bool drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped) override;
    void close() override;
    // What the line really runs at: a rate it does not know falls back.
    qint64 charTimeNs() const override { return charNs; }
    QString portText() const override { return portName; }
    // Which device is open, and, for a pseudo-terminal, when it was made
    // (0 for any other device): a pseudo-terminal's number is given again
    // to the next one made. False when the descriptor cannot say.
    bool identity(unsigned long long *device, long long *bornNs) const override;
    QString failureText() const override;

    bool timedOut = false;
    QByteArray received;
    QString errorText;
    // What the log is to hear of an open that went well all the same: once
    // in a process, that the lock folder cannot be written.
    QString notice;
    // For reading only: whether the line is usable (as isConnected() says),
    // the descriptor the object owns, and the time an answer has.
    bool connected = false;
    int fd = -1;
    int timeoutMs = 0;

private:
    enum class Arrival { Frame, TimedOut, Failed };

    bool openLine(int baudrate, char parity, int dataBits, int stopBits);
    bool openDevice(const QString &path);
    bool lockAgainstOtherProcesses(qint64 deadline);
    bool takeLockFile(const QString &path, qint64 deadline);
    bool refuseRs485(int error);
    bool configure(int baudrate, char parity, int dataBits, int stopBits);
    qint64 answerDeadline();
    Arrival readFrame(qint64 deadlineNs, FrameEnd end, QByteArray *frame);

    // When the answer to the frame last written must be in, for serialRead;
    // 0 for none.
    qint64 deadlineNs = 0;
    qint64 charNs = 0;
    QString portName;
    QString sendFailure;
    // Bytes read past the end of the last frame.
    FrameCutter cutter;
    // The line as it was before we configured it, put back on close.
    bool restoreSettings = false;
    termios savedSettings = {};
    bool restoreRs485 = false;
    serial_rs485 savedRs485 = {};
    UucpLock lockFile;
};

#endif // POSIXSERIAL_H
