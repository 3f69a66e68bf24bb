#ifndef POSIXSERIAL_H
#define POSIXSERIAL_H

#include <QByteArray>
#include <QString>

// One serial device opened and configured through termios for the length of
// one read or write call. Sends bytes and reads back one answer frame; knows
// nothing of Host Link beyond where a frame ends.
// Owns its descriptor: it can be moved, never copied.
class PosixSerial
{
public:
    // Opens and configures the line; the outcome is in isConnected() and errorText.
    PosixSerial(QString port, int baudrate, char parity, int dataBits, int stopBits, int timeoutMs);
    PosixSerial(PosixSerial &&other) noexcept;
    PosixSerial(const PosixSerial &) = delete;
    PosixSerial &operator=(const PosixSerial &) = delete;
    PosixSerial &operator=(PosixSerial &&) = delete;
    ~PosixSerial();

    bool isConnected() const;
    // One write of all bytes; returns what write() returned.
    int serialWrite(QByteArray data);
    // Waits for one answer frame, up to "*\r", 256 bytes or timeoutMs,
    // whichever comes first. Returns the number of bytes read, or -1 on a
    // time-out (timedOut true) or a failed read (timedOut false).
    int serialRead();
    void serialClose();

    bool timedOut;
    QByteArray received;
    QString errorText;

private:
    bool connected;
    int fd;
    int timeoutMs;
};

#endif // POSIXSERIAL_H
