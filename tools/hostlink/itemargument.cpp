#include "tools/hostlink/itemargument.h"

#include "addressing/datatypes.h"
#include "tools/hostlink/typenames.h"

namespace {

QString malformed(const QString &text, ItemArgument::Form form)
{
    return QStringLiteral("malformed item '%1': expected %2")
        .arg(text, form == ItemArgument::ToRead ? QStringLiteral("ADDRESS:TYPE, e.g. DM100:int16")
                                            : QStringLiteral("ADDRESS:TYPE=VALUE, e.g. DM100:int16=-42"));
}

} // namespace

QString ItemArgument::parse(const QString &text, Form form)
{
    // The value may hold ":" and "=" itself (an ascii text), so the item is
    // cut at its first "=" and the type at the last ":" before it.
    const int equals = text.indexOf(QLatin1Char('='));
    if (form == ToRead && equals >= 0)
        return QStringLiteral("malformed item '%1': a value is given only to write").arg(text);
    if (form == ToWrite && equals < 0)
        return malformed(text, form);
    label = equals < 0 ? text : text.left(equals);
    value = equals < 0 ? QString() : text.mid(equals + 1);

    const int colon = label.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0 || colon == label.size() - 1)
        return malformed(text, form);
    address = label.left(colon);
    typeName = label.mid(colon + 1);
    dataType = TypeNames::codeOf(typeName);
    if (dataType < 0) {
        return QStringLiteral("unknown type '%1' in '%2' (types: %3, or a data-type code)")
            .arg(typeName, text, TypeNames::names().join(QStringLiteral(", ")));
    }
    typeName = TypeNames::nameOf(dataType);

    // The plugin takes any other bool text as 0 and says so only in its log,
    // so a typo would clear the bit without a word.
    if (form == ToWrite && dataType == Bool && value != QLatin1String("0") && value != QLatin1String("1"))
        return QStringLiteral("bad value in '%1': a bool is written as 0 or 1").arg(text);
    return QString();
}
