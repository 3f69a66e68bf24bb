#include "tools/hostlink/console.h"

#include <QDateTime>

#include <cstdio>
#include <mutex>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// Back to the line's start, and the line cleared from there.
const char clearLine[] = "\r\033[K";

std::mutex &writing()
{
    static std::mutex lock;
    return lock;
}

// The status line as drawn; empty while there is none.
QByteArray &statusShown()
{
    static QByteArray shown;
    return shown;
}

void write(const QByteArray &bytes, FILE *stream)
{
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
}

// Standard output shares the status line's terminal only when it is one.
bool underStatus(FILE *stream)
{
    static const bool outputOnTerminal = isatty(STDOUT_FILENO) == 1;
    return stream == stderr || outputOnTerminal;
}

void put(const QString &text, FILE *stream)
{
    const QByteArray bytes = text.toUtf8();
    const std::lock_guard<std::mutex> lock(writing());
    const QByteArray &shown = statusShown();
    const bool over = !shown.isEmpty() && underStatus(stream);
    if (over)
        write(clearLine, stderr);
    write(bytes, stream);
    // After text that leaves its line open, the status line waits for its next draw.
    if (over && bytes.endsWith('\n'))
        write(clearLine + shown, stderr);
}

// A line longer than the terminal is wide would wrap, and the next one be
// drawn below it rather than over it.
QString fitted(const QString &text)
{
    winsize size = {};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col <= 1)
        return text;
    return text.left(size.ws_col - 1);
}

} // namespace

void Console::out(const QString &text)
{
    put(text, stdout);
}

void Console::err(const QString &text)
{
    put(text, stderr);
}

void Console::complain(const QString &message)
{
    put(QStringLiteral("hostlink: ") + message + QLatin1Char('\n'), stderr);
}

void Console::stamped(const QString &line)
{
    put(timeOfDay(QDateTime::currentMSecsSinceEpoch()) + QLatin1Char(' ') + line + QLatin1Char('\n'), stderr);
}

QString Console::timeOfDay(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("HH:mm:ss.zzz"));
}

void Console::status(const QString &text)
{
    const std::lock_guard<std::mutex> lock(writing());
    QByteArray &shown = statusShown();
    if (text.isEmpty() && shown.isEmpty())
        return;
    shown = text.isEmpty() ? QByteArray() : fitted(text).toUtf8();
    write(clearLine + shown, stderr);
}
