#include "tools/hostlink/callresult.h"

#include "tools/hostlink/exitstatus.h"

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
    if (!FailureCause::fromDeviceText(deviceError, &found))
        return false;
    if (cause)
        *cause = found;
    return true;
}

bool CallResult::portFailed(QString *cause) const
{
    return FailureCause::fromUnusableLineText(deviceError, cause);
}
