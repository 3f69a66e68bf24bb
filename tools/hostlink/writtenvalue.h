#ifndef WRITTENVALUE_H
#define WRITTENVALUE_H

#include "tools/hostlink/itemargument.h"

#include <QString>

// A value to write as the PLC holds it once written: the words the plugin's
// encoding makes of the text, rendered as a read of those words renders
// them. A value that does not survive its type (an lreal beyond 2^53, digits
// a real cannot keep) thus shows what was written, not what was typed, and
// a value in another form (2.5e-3) shows as a read would show it (0.0025).
class WrittenValue
{
public:
    // Empty when the value cannot be encoded: the plugin then refuses it.
    static QString of(const ItemArgument &item);
};

#endif // WRITTENVALUE_H
