#include "tools/hostlink/hexvalue.h"

#include "addressing/datatypes.h"

#include <QVector>

namespace {

const int wordDigits = 4;

bool startsAsHex(const QString &value)
{
    return value.startsWith(QLatin1String("0x")) || value.startsWith(QLatin1String("0X"));
}

bool isBcd(int dataType)
{
    return dataType == Bcd16 || dataType == Bcd32 || dataType == Bcd64;
}

bool isBinaryInteger(int dataType)
{
    switch (dataType) {
    case Int16: case Int32: case Int64: case UInt16: case UInt32: case UInt64:
    case Word: case DoubleWord: case QuadWord:
        return true;
    default:
        return false;
    }
}

// The types whose values engineers read as bit patterns.
bool shownInHex(int dataType)
{
    return dataType == Word || dataType == DoubleWord || dataType == QuadWord;
}

int hexDigit(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

// The decimal digits of hexadecimal ones of any length, or empty when one
// is no hexadecimal digit. Decimal digits are kept least significant first
// and multiplied by 16 for every hexadecimal digit.
QString decimalOfDigits(QStringView hex)
{
    QVector<int> decimal(1, 0);
    for (const QChar c : hex) {
        int carry = hexDigit(c);
        if (carry < 0)
            return QString();
        for (int &digit : decimal) {
            const int sum = digit * 16 + carry;
            digit = sum % 10;
            carry = sum / 10;
        }
        for (; carry != 0; carry /= 10)
            decimal.append(carry % 10);
    }
    QString text;
    for (int i = decimal.size() - 1; i >= 0; --i)
        text += QLatin1Char(char('0' + decimal.at(i)));
    return text;
}

} // namespace

QString HexValue::decimalOf(const QString &value, int dataType, QString *problem)
{
    if (!startsAsHex(value) || !(isBcd(dataType) || isBinaryInteger(dataType)))
        return value;
    if (isBcd(dataType)) {
        *problem = QStringLiteral("a BCD value is its decimal digits, written without 0x");
        return QString();
    }
    const QString decimal = decimalOfDigits(QStringView(value).mid(2));
    if (value.size() == 2 || decimal.isEmpty()) {
        *problem = QStringLiteral("after 0x come hexadecimal digits, 0 to 9 and A to F");
        return QString();
    }
    return decimal;
}

QString HexValue::shown(const QString &decimal, int dataType)
{
    bool ok = false;
    const quint64 number = decimal.toULongLong(&ok);
    if (!shownInHex(dataType) || !ok)
        return decimal;
    const int digits = dataTypeInfo(dataType).words * wordDigits;
    return QStringLiteral("0x") + QString::number(number, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

CallResult HexValue::shown(CallResult result, const QList<ItemArgument> &items)
{
    for (int i = 0; i < result.items.size() && i < items.size(); ++i) {
        CallResult::Item &item = result.items[i];
        if (item.state == CallResult::Done)
            item.value = shown(item.value, items.at(i).dataType);
    }
    return result;
}
