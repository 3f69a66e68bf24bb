#include "serial/processtext.h"

#include <QFile>

QString ProcessText::commandName(int pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(comm.readAll().trimmed());
}

QString ProcessText::of(int pid, const QString &name)
{
    const QString process = QStringLiteral("process ") + QString::number(pid);
    return name.isEmpty() ? process : process + QStringLiteral(" (") + name + QLatin1Char(')');
}

QString ProcessText::of(int pid)
{
    return of(pid, commandName(pid));
}
