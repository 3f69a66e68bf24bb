#ifndef POSIXSERIAL_H
#define POSIXSERIAL_H

#include <QByteArray>
#include <QString>

#include <linux/serial.h>
#include <termios.h>

// One serial device opened and configured through termios for the length of
// one read or write call. Sends bytes and reads back one answer frame; knows
// nothing of Host Link beyond where a frame ends.
// Owns its descriptor: it can be moved, never copied.
class PosixSerial
{
public:
    // Opens the line, takes it for this process alone (waiting up to
    // timeoutMs for another process to let go) and configures it; the
    // outcome is in isConnected() and errorText.
    PosixSerial(const QString &port, int baudrate, char parity, int dataBits, int stopBits, int timeoutMs);
    PosixSerial(PosixSerial &&other) noexcept;
    // The file a port text names: a bare name lives below /dev/ ("ttyS0"),
    // a text that holds "/dev/" is taken as it is. A path elsewhere (a link
    // that socat or udev made, "/tmp/ttyV0") is taken as it is when no
    // such name exists below /dev/.
    static QString devicePath(const QString &port);
    PosixSerial(const PosixSerial &) = delete;
    PosixSerial &operator=(const PosixSerial &) = delete;
    PosixSerial &operator=(PosixSerial &&) = delete;
    ~PosixSerial();

    bool isConnected() const;
    // Puts the line in the kernel's RS-485 mode: RTS on while a frame goes
    // out, with these delays before and after it. The mode the line had is
    // put back on close. False, and errorText, when it has no such mode (a
    // pseudo-terminal, most USB adapters); the line is then not connected.
    bool enableRs485(int rtsBeforeMs, int rtsAfterMs);
    // Sends all of data, waiting for room as long as timeoutMs allows.
    // Returns data.size() when the whole frame went out, else what was sent
    // before the failure or the deadline (-1 when nothing was), with errno
    // telling why. Starts the time the answer has.
    int serialWrite(QByteArray data);
    // Waits for one answer frame, up to "*\r", 256 bytes or the deadline,
    // whichever comes first. The deadline is timeoutMs after the last
    // serialWrite began, so a second read after a frame that was not the
    // answer waits no longer than the first; without a write it is timeoutMs
    // from now. Returns the number of bytes read, or -1 on a time-out or
    // hang-up (timedOut true) or a failed read (timedOut false).
    int serialRead();
    // Off at first. On, a frame ends at a CR alone too: the delimiter that
    // ends each frame of a longer answer but the last.
    void endFramesAtDelimiter(bool on) { delimiters = on; }
    // The answer to the frame last written is waited for until atNs on
    // clockNs() instead, for an answer that needs more than the time-out.
    void setAnswerDeadline(qint64 atNs);
    // When the frame last written began to go out, on clockNs().
    qint64 lastWriteNs() const { return writeStartNs; }
    // The monotonic clock every deadline of the line is measured on.
    static qint64 clockNs();
    // One character's time on the line at its speed and framing.
    qint64 charTimeNs() const { return charNs; }
    // Which device is open, and, for a pseudo-terminal, when it was made
    // (0 for any other device): a pseudo-terminal's number is given again
    // to the next one made. False when the descriptor cannot say.
    bool identity(unsigned long long *device, long long *bornNs) const;
    // Bytes waiting to be read now, without waiting.
    int pendingInput() const;
    // Reads and drops whatever arrives until the line has been silent for
    // quietMs, or limitMs have passed, or the line is gone. True when it fell
    // silent; *dropped counts the bytes thrown away, and *bytes (when given)
    // gets them.
    bool settle(int quietMs, int limitMs, int *dropped, QByteArray *bytes = nullptr);
    void serialClose();

    bool timedOut;
    QByteArray received;
    QString errorText;
    // For reading only: whether the line is usable (as isConnected() says),
    // the descriptor the object owns, and the time an answer has.
    bool connected;
    int fd;
    int timeoutMs;

private:
    bool openDevice(const QString &path);
    bool lockAgainstOtherProcesses();
    bool configure(int baudrate, char parity, int dataBits, int stopBits);
    qint64 answerDeadline();

    // When the answer to the frame last written must be in; 0 for none.
    qint64 deadlineNs;
    qint64 writeStartNs;
    qint64 charNs;
    bool delimiters = false;
    // Bytes read past the end of the last frame.
    QByteArray unread;
    // The line as it was before we configured it, put back on close.
    bool restoreSettings;
    termios savedSettings;
    bool restoreRs485;
    serial_rs485 savedRs485;
};

#endif // POSIXSERIAL_H
