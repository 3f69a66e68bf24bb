#include "addressing/dataformater.h"

#include "addressing/realnumber.h"

#include <QVector>

#include <cstring>
#include <limits>

namespace {

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The whole data text as one unsigned number of `bits` bits (16, 32 or 64).
// Anything that is not such a number reads as 0: a damaged answer then shows
// as a plain zero rather than as a plausible wrong value.
quint64 readHex(const QByteArray &data, int bits)
{
    const quint64 limit = bits >= 64 ? std::numeric_limits<quint64>::max()
                                     : (quint64(1) << bits) - 1;
    quint64 value = 0;
    for (const char c : data) {
        const int digit = hexDigit(c);
        if (digit < 0 || value > (limit >> 4))
            return 0;
        value = (value << 4) | quint64(digit);
    }
    return value;
}

// Decimal, a sign only before a negative number: the digits are made here
// rather than through the locale-aware conversions, which cost more than
// the rest of an item's answer.
void setDecimal(QByteArray *data, quint64 magnitude, bool negative)
{
    char text[21];
    char *const end = text + sizeof text;
    char *at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--at = '-';
    data->resize(int(end - at));
    std::memcpy(data->data(), at, size_t(end - at));
}

void setDecimal(QByteArray *data, qint64 value)
{
    const bool negative = value < 0;
    setDecimal(data, negative ? 0 - quint64(value) : quint64(value), negative);
}

void setDecimal(QByteArray *data, quint64 value)
{
    setDecimal(data, value, false);
}

// One character code from two hex digits at pos; a pair that is missing,
// cut short or not hex counts as the zero byte that ends the text.
int byteAt(const QByteArray &data, int pos)
{
    if (data.size() < pos + 2)
        return 0;
    const int high = hexDigit(data.at(pos));
    const int low = hexDigit(data.at(pos + 1));
    if (high < 0 || low < 0)
        return 0;
    return high * 16 + low;
}

// The PLC keeps the first character of a word in its low byte, so the second
// digit pair is shown first.
void formatAscii(QByteArray *data)
{
    const int first = byteAt(*data, 0);
    const int second = byteAt(*data, 2);
    QString text;
    if (second != 0) {
        text += QChar(second);
        if (first != 0)
            text += QChar(first);
    }
    *data = text.toUtf8();
}

void formatBits(QByteArray *data)
{
    const quint64 raw = readHex(*data, 64);
    const qint64 value = raw > quint64(std::numeric_limits<qint64>::max()) ? 0 : qint64(raw);
    *data = QByteArray::number(value, 2).rightJustified(16, '0');
}

void formatReal(QByteArray *data)
{
    const quint32 bits = quint32(readHex(*data, 32));
    float value;
    std::memcpy(&value, &bits, sizeof value);
    *data = floatText(value);
}

void formatLongReal(QByteArray *data)
{
    const quint64 bits = readHex(*data, 64);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    *data = doubleText(value);
}

} // namespace

DataFormater::DataFormater() = default;

void DataFormater::format(QByteArray *data, int dataType) const
{
    switch (dataType) {
    case Int16:
        setDecimal(data, qint64(qint16(readHex(*data, 16))));
        break;
    case Int32:
        setDecimal(data, qint64(qint32(readHex(*data, 32))));
        break;
    case Int64:
        setDecimal(data, qint64(readHex(*data, 64)));
        break;
    case UInt16:
    case Word:
        setDecimal(data, quint64(quint16(readHex(*data, 16))));
        break;
    case UInt32:
    case DoubleWord:
        setDecimal(data, quint64(quint32(readHex(*data, 32))));
        break;
    case UInt64:
    case QuadWord:
        setDecimal(data, readHex(*data, 64));
        break;
    case Real:
        formatReal(data);
        break;
    case LongReal:
        formatLongReal(data);
        break;
    case Ascii:
        formatAscii(data);
        break;
    case String16:
        formatBits(data);
        break;
    default:
        // BCD digits already read as the decimal value; the rest has no rendering.
        break;
    }
}

void DataFormater::formatBit(QByteArray *data, int bitNo) const
{
    const quint64 word = readHex(*data, 16);
    const bool set = bitNo >= 0 && bitNo <= 15 && ((word >> bitNo) & 1) != 0;
    *data = set ? QByteArrayLiteral("1") : QByteArrayLiteral("0");
}

QString DataFormater::dataTypesToString(DataTypes type) const
{
    // Every item's log line asks for one: the texts are made once and shared.
    static const QVector<QString> texts = [] {
        QVector<QString> made;
        for (int code = 0; code <= NotRead; ++code)
            made.append(QString::fromLatin1(dataTypeInfo(code).displayText));
        return made;
    }();
    static const QString unknown = QString::fromLatin1(dataTypeInfo(-1).displayText);
    return type >= 0 && type < texts.size() ? texts.at(type) : unknown;
}
