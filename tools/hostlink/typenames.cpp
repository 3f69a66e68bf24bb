#include "tools/hostlink/typenames.h"

#include "addressing/datatypes.h"

namespace {

struct TypeName {
    const char *name;
    DataTypes code;
};

// In the order the usage text lists them.
const TypeName typeNames[] = {
    {"bool", Bool},     {"int16", Int16},   {"int32", Int32},   {"int64", Int64},
    {"uint16", UInt16}, {"uint32", UInt32}, {"uint64", UInt64}, {"bcd16", Bcd16},
    {"bcd32", Bcd32},   {"bcd64", Bcd64},   {"real", Real},     {"lreal", LongReal},
    {"word", Word},     {"dword", DoubleWord}, {"qword", QuadWord}, {"ascii", Ascii},
    {"string16", String16},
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

QStringList TypeNames::names()
{
    QStringList result;
    for (const TypeName &row : typeNames)
        result.append(QLatin1String(row.name));
    return result;
}
