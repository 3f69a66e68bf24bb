#include "addressing/datatypes.h"

#include <limits>

namespace {

constexpr DataTypeInfo unknownType = {nullptr, "Unknown Data Type", 0, ValueCheck::Never};

// Indexed by code; 15 and 16 are gaps and carry the default row.
constexpr DataTypeInfo typeTable[] = {
    {"Bool", "Bit", 1, ValueCheck::Boolean},
    {"Int16", "Signed 16 bits Integer", 1, ValueCheck::Signed},
    {"Int32", "Signed 32 bits Integer", 2, ValueCheck::Signed},
    {"Int64", "Signed 64 bits Integer", 4, ValueCheck::Signed},
    {nullptr, "Unsigned 16 bits Integer", 1, ValueCheck::Unsigned},
    {nullptr, "Unsigned 32 bits Integer", 2, ValueCheck::Unsigned},
    {nullptr, "Unsigned 64 bits Integer", 4, ValueCheck::Unsigned},
    {"BCD 16", "Unsigned 16 bits BCD", 1, ValueCheck::Unsigned},
    {"BCD 32", "Unsigned 32 bits BCD", 2, ValueCheck::Unsigned},
    {"BCD 64", "Unsigned 64 bits BCD", 4, ValueCheck::Unsigned},
    {"Real", "Signed floating point real number", 2, ValueCheck::Real},
    {"Long Real", "Signed double precision floating point real number", 4, ValueCheck::Real},
    {"Word", "Hexadecimal 16 bits - word", 1, ValueCheck::Hex},
    {"Double word", "Hexadecimal 32 bits - double word", 2, ValueCheck::Hex},
    {"Quad word", "Hexadecimal 64 bits - quad word", 4, ValueCheck::Hex},
    unknownType,
    unknownType,
    {"Ascii", "Ascii ", 1, ValueCheck::Text},
    {nullptr, "16 bit string representation", 1, ValueCheck::Text},
    // Never read, but a value written to it is still only required to be non-empty.
    {nullptr, "Unknown Data Type", 1, ValueCheck::Text},
};

constexpr int typeCount = int(sizeof(typeTable) / sizeof(typeTable[0]));

} // namespace

const DataTypeInfo &dataTypeInfo(int code)
{
    if (code < 0 || code >= typeCount)
        return unknownType;
    return typeTable[code];
}

int itemWords(int dataType, const QString &valueText)
{
    if (dataType == Ascii && !valueText.isEmpty())
        return (valueText.size() + 1) / 2;
    return dataTypeInfo(dataType).words;
}

int plainDecimal(const QString &text)
{
    if (text.isEmpty())
        return -1;
    const qint64 largest = std::numeric_limits<int>::max();
    qint64 number = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        // Leading zeros may make a text long without making it large.
        number = number * 10 + (c.unicode() - '0');
        if (number > largest)
            return -1;
    }
    return int(number);
}

int dataTypeCode(const QString &text)
{
    return plainDecimal(text);
}
