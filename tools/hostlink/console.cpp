#include "tools/hostlink/console.h"

#include <QDateTime>

#include <cstdio>

namespace {

void put(const QString &text, FILE *stream)
{
    const QByteArray bytes = text.toUtf8();
    fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    fflush(stream);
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
