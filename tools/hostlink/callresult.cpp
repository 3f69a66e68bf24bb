#include "tools/hostlink/callresult.h"

#include "tools/hostlink/exitstatus.h"

namespace {

// The read cycle's text, and the write cycle's, from a plugin that names no
// cause after them.
const QString timeOutErrors[] = {QStringLiteral("Timeout"), QStringLiteral("Timeout reading")};

} // namespace

int CallResult::exitStatus() const
{
    if (interruptedBy != 0)
        return ExitInterrupted + interruptedBy;
    if (!deviceError.isEmpty())
        return ExitDeviceFailed;
    for (const Item &item : items) {
        if (item.state != Done)
            return ExitItemFailed;
    }
    return ExitOk;
}

bool CallResult::timedOut(FailureCause *cause) const
{
    FailureCause found;
    bool bare = false;
    for (const QString &text : timeOutErrors)
        bare = bare || deviceError == text;
    if (!bare && !FailureCause::fromDeviceText(deviceError, &found))
        return false;
    if (cause)
        *cause = found;
    return true;
}
