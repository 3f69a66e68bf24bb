#include "serial/rfc2217line.h"

#include <QStringList>

#include <cstring>
#include <iterator>

namespace {

using Setting = TelnetCodec::Setting;

const QLatin1String Scheme("rfc2217://");
const qint64 NsPerMs = 1000000;
constexpr int ReadRoom = 256;

const char BinaryRefusedText[] =
    "the server refused binary transmission, without which every CR goes out as CR NUL and breaks the frames: set "
    "its port to Telnet with RFC 2217 (ser2net: telnet(rfc2217)), or to raw TCP and name it socket://HOST:PORT";
const char NoNegotiationText[] =
    "the server did not answer the Telnet negotiation within the time-out: a port in raw TCP mode is named "
    "socket://HOST:PORT";
const char ComPortRefusedText[] =
    "the server did not agree to the COM-PORT-OPTION: its line runs as its own port is set, not as this device is; "
    "set them alike there";
const char MismatchAdvice[] = ": frames may not reach the unit; set the server's port and the device alike";

// What a setting is called, and how its values read.
struct SettingRow {
    Setting setting;
    const char *name;
};

const SettingRow SettingRows[] = {
    {Setting::BaudRate, "the baud rate"},
    {Setting::DataSize, "the data bits"},
    {Setting::Parity, "the parity"},
    {Setting::StopSize, "the stop bits"},
};

struct ValueName {
    quint32 value;
    const char *text;
};

// RFC 2217's values of parity and stop size.
const ValueName ParityNames[] = {
    {1, "no parity"}, {2, "odd parity"}, {3, "even parity"}, {4, "mark parity"}, {5, "space parity"},
};
const ValueName StopNames[] = {{1, "1 stop bit"}, {2, "2 stop bits"}, {3, "1.5 stop bits"}};

QString nameIn(const ValueName *names, int count, quint32 value, const char *otherwise)
{
    for (int i = 0; i < count; ++i) {
        if (names[i].value == value)
            return QLatin1String(names[i].text);
    }
    return QLatin1String(otherwise) + QString::number(value);
}

QString valueText(Setting setting, quint32 value)
{
    switch (setting) {
    case Setting::BaudRate: return QString::number(value) + QStringLiteral(" baud");
    case Setting::DataSize: return QString::number(value) + QStringLiteral(" data bits");
    case Setting::Parity: return nameIn(ParityNames, int(std::size(ParityNames)), value, "parity ");
    case Setting::StopSize: return nameIn(StopNames, int(std::size(StopNames)), value, "stop size ");
    }
    return QString();
}

// The value that asks the server for a setting. 0 asks what it has: a
// parity letter other than N, O and E keeps the line's own parity, as on a
// serial port of this machine.
quint32 parityValue(char parity)
{
    switch (parity) {
    case 'N': return TelnetCodec::ParityNone;
    case 'O': return TelnetCodec::ParityOdd;
    case 'E': return TelnetCodec::ParityEven;
    default: return 0;
    }
}

// A caller may have no use for one kind of line or the other.
void note(const Transport::Log &log, const QString &text)
{
    if (log)
        log(text);
}

} // namespace

bool Rfc2217Line::takesPort(const QString &port)
{
    return port.startsWith(Scheme, Qt::CaseInsensitive);
}

Rfc2217Line::Rfc2217Line(const Logs &logs) : TcpLine(logs)
{
}

bool Rfc2217Line::locate(const Settings &settings)
{
    asked = settings;
    return TcpLine::locate(settings);
}

// The server is told the line's settings before the first frame, so that
// no frame crosses a line still at the server's own.
bool Rfc2217Line::reach()
{
    codec = TelnetCodec();
    early.clear();
    telnetRefusal.clear();
    const qint64 deadlineNs = clockNs() + qint64(asked.timeoutMs) * NsPerMs;
    return TcpLine::reach() && negotiate(deadlineNs) && setLine(deadlineNs);
}

bool Rfc2217Line::negotiate(qint64 deadlineNs)
{
    if (!TcpLine::send(codec.opening()))
        return false;
    while (!codec.negotiationSettled() && !codec.binaryRefused()) {
        if (!readDuringSetUp(deadlineNs))
            break;
    }
    if (codec.binaryRefused())
        refuse(QLatin1String(BinaryRefusedText));
    else if (!codec.binaryAgreed() && connection().isOpen())
        refuse(QLatin1String(NoNegotiationText));
    return isConnected();
}

bool Rfc2217Line::setLine(qint64 deadlineNs)
{
    if (!codec.comPortAgreed()) {
        note(logs().warning, portText() + QStringLiteral(": ") + QLatin1String(ComPortRefusedText));
        return true;
    }
    QByteArray commands;
    for (const SettingRow &row : SettingRows)
        commands += TelnetCodec::settingCommand(row.setting, askedValue(row.setting));
    if (!TcpLine::send(commands))
        return false;
    while (!allSettingsAnswered()) {
        if (!readDuringSetUp(deadlineNs))
            break;
    }
    if (!connection().isOpen())
        return false;
    reportSettings();
    return true;
}

bool Rfc2217Line::allSettingsAnswered() const
{
    quint32 value = 0;
    for (const SettingRow &row : SettingRows) {
        if (!codec.acknowledged(row.setting, &value))
            return false;
    }
    return true;
}

void Rfc2217Line::reportSettings()
{
    QStringList set;
    for (const SettingRow &row : SettingRows) {
        const quint32 wanted = askedValue(row.setting);
        quint32 value = 0;
        if (!codec.acknowledged(row.setting, &value)) {
            QString unanswered = portText() + QStringLiteral(": the server did not answer the setting of ") +
                                 QLatin1String(row.name);
            if (wanted != 0)
                unanswered += QStringLiteral(" (") + valueText(row.setting, wanted) + QStringLiteral(")");
            note(logs().debug, unanswered);
            continue;
        }
        set.append(valueText(row.setting, value));
        if (wanted != 0 && value != wanted)
            note(logs().warning, portText() + QStringLiteral(": the server set ") + valueText(row.setting, value) +
                                   QStringLiteral(" where ") + valueText(row.setting, wanted) +
                                   QStringLiteral(" was asked") + QLatin1String(MismatchAdvice));
    }
    if (!set.isEmpty())
        note(logs().debug, portText() + QStringLiteral(": the server set ") + set.join(QStringLiteral(", ")));
}

quint32 Rfc2217Line::askedValue(Setting setting) const
{
    switch (setting) {
    case Setting::BaudRate: return quint32(qMax(0, asked.baudrate));
    case Setting::DataSize: return quint32(Transport::dataBitsFor(asked.dataBits));
    case Setting::Parity: return parityValue(asked.parity);
    case Setting::StopSize: return asked.stopBits == 2 ? TelnetCodec::StopTwo : TelnetCodec::StopOne;
    }
    return 0;
}

// One read while the line is set up: its data is kept for the first take.
// False at the deadline or when the line went.
bool Rfc2217Line::readDuringSetUp(qint64 deadlineNs)
{
    char buffer[ReadRoom];
    int length = 0;
    if (readOnce(buffer, ReadRoom, deadlineNs, &length) <= 0)
        return false;
    early.append(buffer, length);
    return true;
}

// One receive through the codec: what it returns, as the socket's receive
// does (bytes that came, 0 at the deadline, -1 when the line is gone), and
// the data among them at into, *length bytes long. The server's requests
// are answered on the way; when the answer finds the connection gone, the
// data that came with the requests is still handed over (a server's parting
// words, say), and the next read fails. A server that drops BINARY ends the
// line.
int Rfc2217Line::readOnce(char *into, int room, qint64 deadlineNs, int *length)
{
    const int got = connection().receive(into, room, deadlineNs);
    *length = 0;
    if (got <= 0)
        return got;
    QByteArray replies;
    *length = codec.receive(into, got, into, &replies);
    if (codec.binaryRefused()) {
        refuse(QLatin1String(BinaryRefusedText));
        return -1;
    }
    if (!replies.isEmpty())
        TcpLine::send(replies);
    return got;
}

int Rfc2217Line::receiveSome(char *into, int room, qint64 deadlineNs)
{
    if (!early.isEmpty()) {
        const int count = qMin(room, int(early.size()));
        memcpy(into, early.constData(), size_t(count));
        early.remove(0, count);
        return count;
    }
    for (;;) {
        int length = 0;
        const int got = readOnce(into, room, deadlineNs, &length);
        if (got <= 0 || length > 0)
            return got <= 0 ? got : length;
    }
}

bool Rfc2217Line::send(const QByteArray &frame)
{
    if (!frame.contains(char(0xff)))
        return TcpLine::send(frame);
    QByteArray escaped;
    TelnetCodec::appendEscaped(frame, &escaped);
    return TcpLine::send(escaped);
}

int Rfc2217Line::pendingInput() const
{
    const int waiting = TcpLine::pendingInput();
    if (waiting < 0)
        return early.isEmpty() ? -1 : int(early.size());
    return waiting + int(early.size());
}

// The data among what the connection left unread when it broke, read on
// from where the reads stopped.
QByteArray Rfc2217Line::unreadData() const
{
    const QByteArray &unread = connection().unreadAtBreak();
    QByteArray data(unread.size(), '\0');
    QByteArray replies;
    TelnetCodec readOn = codec;
    data.truncate(readOn.receive(unread.constData(), int(unread.size()), data.data(), &replies));
    return data;
}

void Rfc2217Line::refuse(const QString &why)
{
    telnetRefusal = why;
    close();
}

// A server that parts with a line of its own says it in Telnet's data (ser2net
// tells a busy port so, after its negotiation), where the socket, which sees
// the bytes with the commands among them, cannot find it. The settings may
// cross its close, so that the connection ends in a reset.
QString Rfc2217Line::failureText() const
{
    if (!telnetRefusal.isEmpty())
        return telnetRefusal;
    const TcpSocket::Failure failure = connection().failure();
    const QByteArray parting = TcpSocket::partingTextOf(early + unreadData());
    if ((failure == TcpSocket::Failure::Closed || failure == TcpSocket::Failure::Reset) && !parting.isEmpty())
        return TcpSocket::textOf(TcpSocket::Failure::ClosedSaying) + QString::fromLatin1(parting);
    return TcpLine::failureText();
}
