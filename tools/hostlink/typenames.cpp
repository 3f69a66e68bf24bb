#include "tools/hostlink/typenames.h"

#include "addressing/datatypes.h"

namespace {

struct TypeName {
    const char *name;
    DataTypes code;
    int words; // PLC words a value of the type takes
};

// In the order the usage text lists them.
const TypeName typeNames[] = {
    {"bool", Bool, 1},     {"int16", Int16, 1},   {"int32", Int32, 2},   {"int64", Int64, 4},
    {"uint16", UInt16, 1}, {"uint32", UInt32, 2}, {"uint64", UInt64, 4}, {"bcd16", Bcd16, 1},
    {"bcd32", Bcd32, 2},   {"bcd64", Bcd64, 4},   {"real", Real, 2},     {"lreal", LongReal, 4},
    {"word", Word, 1},     {"dword", DoubleWord, 2}, {"qword", QuadWord, 4}, {"ascii", Ascii, 1},
    {"string16", String16, 1},
};

bool isDecimal(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return true;
}

} // namespace

int TypeNames::codeOf(const QString &text)
{
    for (const TypeName &row : typeNames) {
        if (text.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.code;
    }
    // A code is passed on as the host would pass it, also one that names no
    // type: what the plugin makes of it is the plugin's answer to show.
    bool ok = false;
    const int code = text.toInt(&ok);
    return isDecimal(text) && ok ? code : -1;
}

QString TypeNames::nameOf(int code)
{
    for (const TypeName &row : typeNames) {
        if (row.code == code)
            return QLatin1String(row.name);
    }
    return QString::number(code);
}

int TypeNames::wordsOf(int code)
{
    for (const TypeName &row : typeNames) {
        if (row.code == code)
            return row.words;
    }
    return 1;
}

QStringList TypeNames::names()
{
    QStringList result;
    for (const TypeName &row : typeNames)
        result.append(QLatin1String(row.name));
    return result;
}
