#include "tools/hostlink/callresult.h"

#include "tools/hostlink/exitstatus.h"

int CallResult::exitStatus() const
{
    if (!deviceError.isEmpty())
        return ExitDeviceFailed;
    for (const Item &item : items) {
        if (item.state != Done)
            return ExitItemFailed;
    }
    return ExitOk;
}
