/*
 * Builds the LogList for one device on a serial port, at 9600 baud with 2 stop bits, and either 7
 * data bits with even parity or 8 with none.
 */
#include "tests/support/deviceonline.h"

LogList deviceOnLine(const QString &name, const QString &port, const QString &timeoutMs, LineFraming framing)
{
    const bool driverDefault = framing == LineFraming::SevenEvenTwo;
    LogList list;
    list.device.name = name;
    list.device.slaveId = QStringLiteral("0");
    PropertyMap &properties = list.device.properties;
    properties[QStringLiteral("serial_port")] = port;
    properties[QStringLiteral("baudrate")] = QStringLiteral("9600");
    properties[QStringLiteral("parity")] = driverDefault ? QStringLiteral("E") : QStringLiteral("N");
    properties[QStringLiteral("data_bits")] = driverDefault ? QStringLiteral("7") : QStringLiteral("8");
    properties[QStringLiteral("stop_bits")] = QStringLiteral("2");
    // A null text leaves the timeout property out altogether.
    if (!timeoutMs.isNull())
        properties[QStringLiteral("timeout")] = timeoutMs;
    return list;
}
