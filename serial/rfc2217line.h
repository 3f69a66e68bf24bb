#ifndef RFC2217LINE_H
#define RFC2217LINE_H

#include "serial/tcpline.h"
#include "serial/telnetcodec.h"

#include <QByteArray>
#include <QString>

// A serial line behind a device server that speaks Telnet with the
// COM-PORT-OPTION, named by a port text "rfc2217://HOST:PORT": the server is
// told the device's baud rate, data bits, parity and stop bits each time
// the line is opened, so that the far line runs as the device is set up.
//
// It is the raw TCP line with a Telnet layer under its reads and sends:
// frames go out with IAC doubled and come in with it undoubled, and what
// the server says of the options and the line settings is taken out of the
// stream before the frames are cut. The raw line's frames, drains, counts
// and identity are this line's as they are.
//
// Opening waits, within the device's time-out, for the server to agree to
// BINARY both ways (a server that refuses it is refused: its CR NUL would
// break every frame) and to answer the line settings. A setting answered
// with another value is a warning, one not answered a debug line; neither
// keeps the line from being used, since a server may not be able to set
// everything (on a pseudo-terminal, say).
class Rfc2217Line : public TcpLine
{
public:
    // Whether a port text names such a line: it begins with "rfc2217://",
    // in any case.
    static bool takesPort(const QString &port);

    explicit Rfc2217Line(const Logs &logs);

    bool locate(const Settings &settings) override;
    bool send(const QByteArray &frame) override;
    // The raw line's count, with what came while the line was set up;
    // Telnet commands still on their way are counted as bytes too.
    int pendingInput() const override;
    QString failureText() const override;

protected:
    bool reach() override;
    int receiveSome(char *into, int room, qint64 deadlineNs) override;

private:
    bool negotiate(qint64 deadlineNs);
    bool setLine(qint64 deadlineNs);
    bool allSettingsAnswered() const;
    void reportSettings();
    bool readDuringSetUp(qint64 deadlineNs);
    int readOnce(char *into, int room, qint64 deadlineNs, int *length);
    QByteArray unreadData() const;
    void refuse(const QString &why);
    quint32 askedValue(TelnetCodec::Setting setting) const;

    TelnetCodec codec;
    Settings asked;
    // Data that came while the line was set up, handed out before the next
    // read; it is where a server's parting words are found, too.
    QByteArray early;
    // Why the Telnet layer gave the line up.
    QString telnetRefusal;
};

#endif // RFC2217LINE_H
