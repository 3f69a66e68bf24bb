#include "tools/hostlink/callresult.h"

#include "tools/hostlink/exitstatus.h"

namespace {

// The read cycle's text, and the write cycle's.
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

bool CallResult::timedOut() const
{
    for (const QString &text : timeOutErrors) {
        if (deviceError == text)
            return true;
    }
    return false;
}
