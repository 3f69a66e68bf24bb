#ifndef SERVICELINE_H
#define SERVICELINE_H

#include "plugin/hostlinkline.h"
#include "serial/transporttap.h"
#include "tools/hostlink/linesettings.h"

#include <QByteArray>
#include <QString>

#include <memory>

// One unit asked with service commands that the plugin has no call for,
// through the driver's line unit, with the port held as a call holds it:
// from construction to destruction. The first failure of the line ends
// the questions: nothing more is sent after it.
class ServiceLine
{
public:
    // With a tap, the line tells it what it moves (--trace).
    ServiceLine(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs,
                TransportTap *tap = nullptr);
    ~ServiceLine();
    ServiceLine(const ServiceLine &) = delete;
    ServiceLine &operator=(const ServiceLine &) = delete;

    // The answer's data after its end code. Empty when the unit refused the
    // command (endCode() then says with what) or the line failed.
    QByteArray ask(const char *header, const QByteArray &parameters = QByteArray());

    // Empty while the line serves; else as the plugin words it.
    const QString &deviceError() const { return device; }
    // Why the port was unusable, when it was.
    const QString &portProblem() const { return problem; }
    // The end code of the last command refused, and its text as the plugin
    // words it; empty while none was.
    const QString &endCode() const { return refusal; }
    const QString &endCodeError() const { return refusalText; }

private:
    std::unique_ptr<Transport> transport;
    HostlinkManager protocol;
    LineRegistry::PortState state;
    std::unique_ptr<HostlinkLine> unitLine;
    int unit = 0;
    QString device;
    QString problem;
    QString refusal;
    QString refusalText;
};

#endif // SERVICELINE_H
