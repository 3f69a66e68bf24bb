#ifndef LINESETTINGS_H
#define LINESETTINGS_H

#include <QList>
#include <QString>

// The device as the host configures it: the serial line, its settings and the
// Host Link unit. The line's defaults are those the plugin proposes for a new
// device; the time-out is the program's own, short enough that a wrong unit
// or line setting fails within about a second instead of the plugin's ten.
struct LineSettings {
    QString port;
    bool simulate = false; // a simulated PLC in this process instead of the port
    int unit = 0;
    int baud = 9600;
    QString parity = QStringLiteral("E");
    int dataBits = 7;
    int stopBits = 2;
    int timeoutMs = 500;
    int blockWords = 1; // words one read or write command may cover
    bool rs485 = false; // the port in the kernel's RS-485 mode, RTS on while sending
    // A field line's settings, as the device settings of the same names.
    int retries = 0;
    int sendDelayMs = 0;
    int demoteAfter = 0;
    int demoteForMs = 30000;
    int rtsBeforeMs = 0;
    int rtsAfterMs = 0;

    // "7E2": data bits, parity, stop bits.
    QString format() const;
    // 'N', 'E' or 'O', as the serial library takes it.
    char parityLetter() const;
    // "/dev/ttyUSB0, unit 0, 9600 baud 7E2, time-out 500 ms", as the
    // program tells the user which settings a call used; with block reads
    // ", blocks of 30 words" after it, in RS-485 mode ", RS-485".
    QString text() const;

    // The line speeds the plugin offers its users, slowest first; it would
    // quietly run any other number at a speed of its own choosing.
    static QList<int> baudRates();
};

#endif // LINESETTINGS_H
