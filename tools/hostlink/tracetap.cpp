#include "tools/hostlink/tracetap.h"

#include "tools/hostlink/console.h"

#include <QDateTime>

namespace {

// The sides, all of one width, so that the frames line up.
const char SentLabel[] = "hostlink -> PLC ";
const char UnsentLabel[] = "hostlink -x PLC ";
const char TakenLabel[] = "PLC -> hostlink ";
const char DroppedLabel[] = "PLC -> dropped  ";

// The time a line is stamped with, in local time.
QString stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("HH:mm:ss.zzz"));
}

} // namespace

// The first local time loads the time zone, which costs many times a line
// (some 15 ms under qemu-arm): done here, before any call, rather than
// between a command and its answer, where it is taken from the wait.
TraceTap::TraceTap()
{
    stamp();
}

QString TraceTap::printable(const QByteArray &bytes)
{
    QString text;
    for (char c : bytes) {
        const uchar byte = uchar(c);
        if (byte == '\r')
            text += QStringLiteral("\\r");
        else if (byte == '\n')
            text += QStringLiteral("\\n");
        else if (byte == '\\')
            text += QStringLiteral("\\\\");
        else if (byte < 0x20 || byte >= 0x7F)
            text += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(c);
    }
    return text;
}

void TraceTap::sent(const QString &port, const QByteArray &frame, bool whole)
{
    print(port, whole ? SentLabel : UnsentLabel, frame);
}

void TraceTap::taken(const QString &port, const QByteArray &bytes)
{
    print(port, TakenLabel, bytes);
}

void TraceTap::dropped(const QString &port, const QByteArray &bytes)
{
    print(port, DroppedLabel, bytes);
}

// One line to each carriage return, and one for the rest.
void TraceTap::print(const QString &port, const char *label, const QByteArray &bytes)
{
    const std::lock_guard<std::mutex> lock(printing);
    const QString time = stamp();
    QString lines;
    if (port != shownPort) {
        lines += time + QStringLiteral(" port ") + port + QLatin1Char('\n');
        shownPort = port;
    }
    for (int from = 0; from < bytes.size();) {
        const int end = bytes.indexOf('\r', from);
        const int next = end < 0 ? bytes.size() : end + 1;
        lines += time + QLatin1Char(' ') + QLatin1String(label) + QLatin1Char(' ') +
                 printable(bytes.mid(from, next - from)) + QLatin1Char('\n');
        from = next;
    }
    Console::err(lines);
}
