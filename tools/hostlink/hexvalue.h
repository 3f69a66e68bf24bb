#ifndef HEXVALUE_H
#define HEXVALUE_H

#include "tools/hostlink/callresult.h"
#include "tools/hostlink/itemargument.h"

#include <QList>
#include <QString>

// Values in hexadecimal, "0x" and digits, as engineers think of words. The
// plugin takes and gives decimal only: the program turns one into the other
// on its side, so that the plugin's value syntax stays as the host knows it.
class HexValue
{
public:
    // A value to write: "0x" (or "0X") and hexadecimal digits, for an
    // integer type but the BCD ones, as the same number in decimal, however
    // large, so that the plugin refuses one its type cannot hold as it
    // refuses any other. Any other value comes back as it stands. Empty, and
    // *problem says why, for "0x" without digits after it, and for a BCD type,
    // whose value is its decimal digits.
    static QString decimalOf(const QString &value, int dataType, QString *problem);
    // The values of the word, dword and qword items among the items read or
    // written, as "0x" and 4, 8 or 16 upper-case digits; result's items are
    // items, in their order. Every other value stays as the plugin gave it.
    static CallResult shown(CallResult result, const QList<ItemArgument> &items);
    static QString shown(const QString &decimal, int dataType);
};

#endif // HEXVALUE_H
