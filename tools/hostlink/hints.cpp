#include "tools/hostlink/hints.h"

#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"

namespace {

// "Not executable in RUN mode": a PLC in RUN mode may refuse area writes,
// which MONITOR and PROGRAM mode allow.
const char runModeEndCode[] = "01";

} // namespace

QString Hints::runMode(const CallResult &write)
{
    HostlinkManager manager;
    const QString refusal = manager.errorToString(QLatin1String(runModeEndCode));
    for (const CallResult::Item &item : write.items) {
        if (item.state == CallResult::Failed && item.error == refusal)
            return QStringLiteral("the PLC is in RUN mode, in which it refuses writes: writes need MONITOR or "
                                  "PROGRAM mode");
    }
    return QString();
}

QString Hints::noAnswer(const LineSettings &line)
{
    return QStringLiteral("no answer: check the unit number (%1) and the line settings (%2 baud %3), or let "
                          "'hostlink scan --port %4 --line' find them")
        .arg(line.unit)
        .arg(line.baud)
        .arg(line.format(), line.port);
}

QString Hints::nothingFound(const LineSettings &line, bool everyLine)
{
    if (!everyLine) {
        return QStringLiteral("check the unit numbers and the line settings, or let 'hostlink scan --port %1 "
                              "--line' try the other common line settings")
            .arg(line.port);
    }
    return QStringLiteral("check the wiring, that the PLC's port is set to Host Link, and the unit numbers "
                          "('--units 0-99' tries them all)");
}

QString Hints::portGone(const LineSettings &line)
{
    return QStringLiteral("%1: the device file is gone (the adapter unplugged?); watching on, to read again once "
                          "it is back")
        .arg(PosixSerial::devicePath(line.port));
}
