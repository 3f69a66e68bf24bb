#include "tools/hostlink/itemargument.h"

#include "addressing/datatypes.h"
#include "tools/hostlink/hexvalue.h"
#include "tools/hostlink/typenames.h"

#include <QRegularExpression>

namespace {

const int maxCount = 10000;
const int lastWord = 9999;
const int lastBit = 15;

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
    const int star = typeName.indexOf(QLatin1Char('*'));
    if (star >= 0) {
        if (form == ToWrite)
            return QStringLiteral("malformed item '%1': a count is given only to read").arg(text);
        bool ok = false;
        count = typeName.mid(star + 1).toInt(&ok);
        if (!ok || count < 1 || count > maxCount || !typeName.at(star + 1).isDigit())
            return QStringLiteral("bad count in '%1': give *N with N from 1 to %2").arg(text).arg(maxCount);
        typeName.truncate(star);
    }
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
    QString problem;
    if (form == ToWrite)
        value = HexValue::decimalOf(value, dataType, &problem);
    return problem.isEmpty() ? QString() : QStringLiteral("bad value in '%1': %2").arg(text, problem);
}

QList<ItemArgument> ItemArgument::expanded(QString *error) const
{
    if (count == 1)
        return {*this};
    // Area, word and bit as written; the plugin judges the area later. An
    // EM address counts on within its bank: E2_100, E2_101, ...
    static const QRegularExpression form(QStringLiteral("^(\\D+|[Ee][0-9A-Fa-f]{1,2}_)(\\d+)(?:\\.(\\d+))?$"));
    const QRegularExpressionMatch parts = form.match(address);
    int word = parts.hasMatch() ? parts.captured(2).toInt() : -1;
    int bit = parts.captured(3).toInt();
    if (word < 0 || word > lastWord || bit > lastBit) {
        *error = QStringLiteral("cannot count items from '%1': give an address such as DM100 or HR5.3").arg(address);
        return {};
    }
    const bool bits = dataType == Bool;
    const int step = TypeNames::wordsOf(dataType);
    const QString area = parts.captured(1);
    const QString typeText = label.mid(label.lastIndexOf(QLatin1Char(':')) + 1).section(QLatin1Char('*'), 0, 0);
    QList<ItemArgument> items;
    for (int i = 0; i < count; ++i) {
        if (word + (bits ? 1 : step) - 1 > lastWord) {
            *error = QStringLiteral("'%1' runs past word %2").arg(label).arg(lastWord);
            return {};
        }
        ItemArgument item = *this;
        item.count = 1;
        item.address = area + QString::number(word) + (bits ? QStringLiteral(".") + QString::number(bit) : QString());
        item.label = item.address + QLatin1Char(':') + typeText;
        items.append(item);
        if (!bits) {
            word += step;
        } else if (++bit > lastBit) {
            bit = 0;
            ++word;
        }
    }
    return items;
}
