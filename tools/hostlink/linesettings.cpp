#include "tools/hostlink/linesettings.h"

QString LineSettings::format() const
{
    return QString::number(dataBits) + parity + QString::number(stopBits);
}

char LineSettings::parityLetter() const
{
    return parity.isEmpty() ? 'E' : parity.at(0).toLatin1();
}

QString LineSettings::text() const
{
    return QStringLiteral("%1, unit %2, %3 baud %4, time-out %5 ms")
        .arg(port)
        .arg(unit)
        .arg(baud)
        .arg(format())
        .arg(timeoutMs) +
           (blockWords > 1 ? QStringLiteral(", blocks of %1 words").arg(blockWords) : QString()) +
           (rs485 ? QStringLiteral(", RS-485") : QString());
}

QList<int> LineSettings::baudRates()
{
    return {1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200, 230400};
}
