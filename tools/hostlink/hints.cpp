#include "tools/hostlink/hints.h"

#include "protocol/hostlinkmanager.h"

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
