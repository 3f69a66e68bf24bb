#ifndef LINESETTINGS_H
#define LINESETTINGS_H

#include <QString>

// The device as the host configures it: the serial line, its settings and the
// Host Link unit. The defaults are those the plugin proposes for a new device.
struct LineSettings {
    QString port;
    bool simulate = false; // a simulated PLC in this process instead of the port
    int unit = 0;
    int baud = 9600;
    QString parity = QStringLiteral("E");
    int dataBits = 7;
    int stopBits = 2;
    int timeoutMs = 10000;
};

#endif // LINESETTINGS_H
