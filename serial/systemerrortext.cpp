#include "serial/systemerrortext.h"

#include <cstring>

QString systemMessage(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

QString systemErrorText(int error, const char *call, const QString &where)
{
    QString text = QStringLiteral("Error ") + QString::number(error) + QStringLiteral(" from ") + QLatin1String(call);
    if (!where.isEmpty())
        text += QLatin1Char(' ') + where;
    return text + QStringLiteral(": ") + systemMessage(error);
}
