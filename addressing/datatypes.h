#ifndef DATATYPES_H
#define DATATYPES_H

#include <QString>

// Data-type code of an item, carried as decimal text in its "data_type"
// property. 15 and 16 name no type.
enum DataTypes {
    Bool = 0,
    Int16 = 1,
    Int32 = 2,
    Int64 = 3,
    UInt16 = 4,
    UInt32 = 5,
    UInt64 = 6,
    Bcd16 = 7,
    Bcd32 = 8,
    Bcd64 = 9,
    Real = 10,
    LongReal = 11,
    Word = 12,
    DoubleWord = 13,
    QuadWord = 14,
    Ascii = 17,
    String16 = 18,
    NotRead = 19
};

// Which class a value text must fit to be written as a given type.
enum class ValueCheck { Never, Boolean, Unsigned, Signed, Real, Hex, Text };

// Everything the driver knows about one data-type code, in one row.
struct DataTypeInfo {
    const char *label;       // offered in the configuration schema; nullptr if not offered
    const char *displayText; // for log lines
    int words;               // PLC words a read of the item asks for
    ValueCheck check;
};

// The row of a code; any code that names no data type gets the default row
// ("Unknown Data Type", no words, no value accepted).
const DataTypeInfo &dataTypeInfo(int code);

// The PLC words an item's command names: its type's words, except that a
// text written as Ascii takes a word for every two characters, and one for
// an odd last character. A read has no text, and asks for the type's words.
int itemWords(int dataType, const QString &valueText);

// A number the host keeps as text: plain ASCII decimal digits, leading
// zeros allowed; -1 for any other text (empty, signed, blanks, "1x", too
// large for an int), which names nothing.
int plainDecimal(const QString &text);

// The value of one hexadecimal digit, in either case; -1 for any other
// character. Inline: every word of every answer goes through it.
inline int hexDigitValue(ushort c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The code of an item's "data_type" text; -1, which names no type, for a
// text that is not plain decimal digits.
int dataTypeCode(const QString &text);

#endif // DATATYPES_H
