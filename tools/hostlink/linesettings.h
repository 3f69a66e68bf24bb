#ifndef LINESETTINGS_H
#define LINESETTINGS_H

#include "plugin/devicesettings.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// The device as the host configures it: every device setting, as the text a
// host's record holds it, and the Host Link unit. Each setting starts at the
// program's default, which is the one the plugin proposes for a new device
// unless the setting's row gives the program one of its own.
class LineSettings
{
public:
    LineSettings();

    bool simulate = false; // a simulated PLC in this process instead of the port
    int unit = 0;
    // The block setting of the command's direction, ReadBlocks or
    // WriteBlocks; No for a command that reads and writes no items.
    DeviceSettings::Offered blocks = DeviceSettings::Offered::No;

    QString value(DeviceSettings::Id id) const;
    int number(DeviceSettings::Id id) const;
    void set(DeviceSettings::Id id, const QString &text);
    void set(DeviceSettings::Id id, int number);
    // Every setting, under its key, as a host's record of the device has them.
    const QMap<QString, QString> &properties() const { return settings; }

    // The settings the program works with itself.
    QString port() const;
    int baud() const;
    int dataBits() const;
    int stopBits() const;
    int timeoutMs() const;
    bool rs485() const; // the port in the kernel's RS-485 mode, RTS on while sending
    int rtsBeforeMs() const;
    int rtsAfterMs() const;
    // Words one command of the direction of blocks may cover; 1 without one.
    int blockWords() const;

    // "7E2": data bits, parity, stop bits.
    QString format() const;
    // 'N', 'E' or 'O', as the serial library takes it.
    char parityLetter() const;
    // "/dev/ttyUSB0, unit 0, 9600 baud 7E2, time-out 500 ms", as the
    // program tells the user which settings a call used; with block reads
    // ", blocks of 30 words" after it, in RS-485 mode ", RS-485".
    QString text() const;
    // The options that give the program the settings it offers at section,
    // those at the program's defaults left out: "--baud", "19200", "--rs485".
    QStringList options(DeviceSettings::Offered section) const;

    // The line speeds the plugin offers its users, slowest first.
    static QList<int> baudRates();
    static QString defaultOf(const DeviceSettings::Row &row);

private:
    QMap<QString, QString> settings;
};

#endif // LINESETTINGS_H
