#include "tools/hostlink/linesettings.h"

LineSettings::LineSettings()
{
    for (const DeviceSettings::Row &row : DeviceSettings::rows())
        settings.insert(QLatin1String(row.key), defaultOf(row));
}

QString LineSettings::value(DeviceSettings::Id id) const
{
    return settings.value(DeviceSettings::key(id));
}

// The program keeps each number as plain digits, so no reading rule is needed.
int LineSettings::number(DeviceSettings::Id id) const
{
    return value(id).toInt();
}

void LineSettings::set(DeviceSettings::Id id, const QString &text)
{
    settings.insert(DeviceSettings::key(id), text);
}

void LineSettings::set(DeviceSettings::Id id, int number)
{
    set(id, QString::number(number));
}

QString LineSettings::port() const
{
    return value(DeviceSettings::Port);
}

int LineSettings::baud() const
{
    return number(DeviceSettings::Baudrate);
}

int LineSettings::dataBits() const
{
    return number(DeviceSettings::DataBits);
}

int LineSettings::stopBits() const
{
    return number(DeviceSettings::StopBits);
}

int LineSettings::timeoutMs() const
{
    return number(DeviceSettings::Timeout);
}

bool LineSettings::rs485() const
{
    return value(DeviceSettings::Rs485) == QLatin1String(DeviceSettings::SwitchOn);
}

int LineSettings::rtsBeforeMs() const
{
    return number(DeviceSettings::RtsBeforeSend);
}

int LineSettings::rtsAfterMs() const
{
    return number(DeviceSettings::RtsAfterSend);
}

int LineSettings::blockWords() const
{
    if (blocks == DeviceSettings::Offered::No)
        return 1;
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        if (row.option.offered == blocks)
            return number(row.id);
    }
    return 1;
}

QString LineSettings::format() const
{
    return QString::number(dataBits()) + value(DeviceSettings::Parity) + QString::number(stopBits());
}

char LineSettings::parityLetter() const
{
    const QString parity = value(DeviceSettings::Parity);
    return parity.isEmpty() ? 'E' : parity.at(0).toLatin1();
}

QString LineSettings::text() const
{
    const int blocks = blockWords();
    return QStringLiteral("%1, unit %2, %3 baud %4, time-out %5 ms")
        .arg(port())
        .arg(unit)
        .arg(baud())
        .arg(format())
        .arg(timeoutMs()) +
           (blocks > 1 ? QStringLiteral(", blocks of %1 words").arg(blocks) : QString()) +
           (rs485() ? QStringLiteral(", RS-485") : QString());
}

QStringList LineSettings::options(DeviceSettings::Offered section) const
{
    QStringList words;
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        const QString text = value(row.id);
        if (row.option.offered != section || text == defaultOf(row))
            continue;
        words.append(QStringLiteral("--") + QLatin1String(row.option.longName));
        if (row.option.form != DeviceSettings::Form::Flag)
            words.append(text);
    }
    return words;
}

QList<int> LineSettings::baudRates()
{
    QList<int> rates;
    for (const DeviceSettings::Choice &choice : DeviceSettings::row(DeviceSettings::Baudrate).column.choices)
        rates.append(QString::fromLatin1(choice.value).toInt());
    return rates;
}

QString LineSettings::defaultOf(const DeviceSettings::Row &row)
{
    return DeviceSettings::programDefault(row);
}
