#ifndef HINTS_H
#define HINTS_H

#include "tools/hostlink/callresult.h"

#include <QString>

// What to try next, after a result whose texts, the plugin's own, say what
// went wrong but not what to do about it. Each is a line for standard error,
// empty when the result calls for none.
class Hints
{
public:
    // A write refused because of the PLC's operating mode (end code 01).
    static QString runMode(const CallResult &write);
};

#endif // HINTS_H
