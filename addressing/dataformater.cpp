#include "addressing/dataformater.h"

#include "addressing/datatypes.h"
#include "addressing/realnumber.h"

#include <QVector>

#include <cstring>
#include <limits>

namespace {

// The whole data text as one unsigned number of `bits` bits (16, 32 or 64).
// Anything that is not such a number reads as 0: a damaged answer then shows
// as a plain zero rather than as a plausible wrong value.
quint64 readHex(const QByteArray &data, int bits)
{
    const quint64 limit = bits >= 64 ? std::numeric_limits<quint64>::max()
                                     : (quint64(1) << bits) - 1;
    quint64 value = 0;
    for (const char c : data) {
        const int digit = hexDigitValue(uchar(c));
        if (digit < 0 || value > (limit >> 4))
            return 0;
        value = (value << 4) | quint64(digit);
    }
    return value;
}

// The number an integer type makes of the data, as its magnitude and sign;
// false for the types that are no integers.
bool integerOf(const QByteArray &data, int dataType, quint64 *magnitude, bool *negative)
{
    qint64 value = 0;
    switch (dataType) {
    case Int16: value = qint16(readHex(data, 16)); break;
    case Int32: value = qint32(readHex(data, 32)); break;
    case Int64: value = qint64(readHex(data, 64)); break;
    case UInt16:
    case Word: *magnitude = quint16(readHex(data, 16)); *negative = false; return true;
    case UInt32:
    case DoubleWord: *magnitude = quint32(readHex(data, 32)); *negative = false; return true;
    case UInt64:
    case QuadWord: *magnitude = readHex(data, 64); *negative = false; return true;
    default: return false;
    }
    *negative = value < 0;
    *magnitude = *negative ? 0 - quint64(value) : quint64(value);
    return true;
}

// Decimal, a sign only before a negative number, written backwards to end;
// returns where the text starts. The digits are made here rather than
// through the locale-aware conversions, which cost more than the rest of an
// item's answer.
const int longestDecimal = 21;

char *decimalDigits(char *end, quint64 magnitude, bool negative)
{
    char *at = end;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (negative)
        *--at = '-';
    return at;
}

// One character code from two hex digits at pos; a pair that is missing,
// cut short or not hex counts as the zero byte that ends the text.
int byteAt(const QByteArray &data, int pos)
{
    if (data.size() < pos + 2)
        return 0;
    const int high = hexDigitValue(uchar(data.at(pos)));
    const int low = hexDigitValue(uchar(data.at(pos + 1)));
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
    quint64 magnitude = 0;
    bool negative = false;
    if (integerOf(*data, dataType, &magnitude, &negative)) {
        char text[longestDecimal];
        const char *const end = text + longestDecimal;
        const char *const start = decimalDigits(text + longestDecimal, magnitude, negative);
        *data = QByteArray(start, int(end - start));
        return;
    }
    switch (dataType) {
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

QString DataFormater::valueText(const QByteArray &data, int dataType) const
{
    quint64 magnitude = 0;
    bool negative = false;
    if (integerOf(data, dataType, &magnitude, &negative)) {
        char text[longestDecimal];
        const char *const end = text + longestDecimal;
        const char *const start = decimalDigits(text + longestDecimal, magnitude, negative);
        return QString::fromLatin1(start, int(end - start));
    }
    QByteArray rendered = data;
    format(&rendered, dataType);
    return QString::fromUtf8(rendered);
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
