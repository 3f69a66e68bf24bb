#ifndef PLCINFO_H
#define PLCINFO_H

#include "plugin/hostlinkline.h"
#include "serial/transporttap.h"
#include "tools/hostlink/linesettings.h"

#include <QByteArray>
#include <QString>

// What is on the other end of the line: the unit's model (MM) and its status
// (MS: the operating mode, and the PLC's message when it has one), asked
// through the driver's line unit, with the port held as a call holds it.
class PlcInfo
{
public:
    QString deviceError;   // empty when both answers came; else as the plugin words it
    QString portProblem;   // why the port was unusable
    QString endCodeError;  // the PLC refused a question: its end code's text
    QByteArray modelCode;  // two characters, e.g. "30"
    int modeBits = -1;     // bits 9-8 of the status, 0 to 3
    QByteArray message;    // empty when the PLC has none

    // Asks the unit at the settings of line, on port; tap, when given, is
    // told what the line moves.
    static PlcInfo ask(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs,
                       TransportTap *tap = nullptr);

    QString text() const;
    QByteArray json(const QString &line) const;
};

#endif // PLCINFO_H
