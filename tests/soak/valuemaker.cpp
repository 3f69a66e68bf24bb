/*
 * Produces random value texts paired with the PLC words they must become, and texts that must be
 * refused. For a valid value one draw, a bit pattern or a run of digits, is the source of both
 * text and words, so the two agree by construction. The generator is borrowed through a pointer:
 * it must outlive this object, and adding, dropping or reordering a draw changes what the same
 * seed yields from there on.
 */
#include "tests/soak/valuemaker.h"

#include <QStringList>

#include <cstdlib>
#include <cstring>

namespace {

// Lowest word first: 0x12345678 with a count of 2 gives 0x5678, then 0x1234. The count must not
// exceed 4, since shifting a 64-bit number by 64 is undefined.
QVector<quint16> wordsOf(quint64 number, int count)
{
    QVector<quint16> words;
    for (int i = 0; i < count; ++i)
        words.append(quint16(number >> (16 * i)));
    return words;
}

int wordCount(int dataType)
{
    switch (dataType) {
    case 2: case 5: case 8: case 10: case 13: return 2;
    case 3: case 6: case 9: case 11: case 14: return 4;
    default: return 1;
    }
}

} // namespace

ValueMaker::ValueMaker(std::mt19937_64 *random) : random(random)
{
}

quint64 ValueMaker::bits(int width)
{
    const quint64 all = (*random)();
    // Small numbers and the ends of the range are where encoders go wrong.
    switch (below(4)) {
    case 0: return all & 0xFF;
    // The four highest patterns: for width 16 these are 65532 to 65535, or -4 to -1 when read as
    // signed. Width 64 has a branch of its own because a shift by 64 is undefined.
    case 1: return width >= 64 ? ~quint64(0) - (all & 3) : ((quint64(1) << width) - 1 - (all & 3));
    // Both sides of the sign change: for width 16 the numbers 32766 to 32769, which a signed type
    // sees as 32766, 32767, -32768 and -32767.
    case 2: return (quint64(1) << (width - 1)) + (all & 3) - 2;
    default: return width >= 64 ? all : all & ((quint64(1) << width) - 1);
    }
}

// The bound must be above zero, as it is the divisor.
int ValueMaker::below(int bound)
{
    return int((*random)() % quint64(bound));
}

// Signs and leading zeros that the value patterns allow, so that '+5', '005'
// and '5' are all seen.
QString ValueMaker::decorated(QString digits, bool negative, bool signAllowed)
{
    // Zeros go on before the sign does, so a negative 5 can become -005 but never 00-5.
    if (below(4) == 0)
        digits.prepend(QString(below(3) + 1, QLatin1Char('0')));
    if (negative)
        return QLatin1Char('-') + digits;
    if (signAllowed && below(4) == 0)
        return QLatin1Char('+') + digits;
    return digits;
}

ValueMaker::Value ValueMaker::valid(int dataType)
{
    const int width = 16 * wordCount(dataType);
    Value value;
    switch (dataType) {
    case 1: case 2: case 3: {
        const quint64 raw = bits(width);
        const quint64 sign = quint64(1) << (width - 1);
        const bool negative = (raw & sign) != 0;
        const quint64 mask = width >= 64 ? ~quint64(0) : (quint64(1) << width) - 1;
        // Two's complement in unsigned arithmetic, so the lowest value needs no wider type: 0x8000
        // negates to 32768 and the text is -32768. The mask drops the ones that inverting sets
        // above the type's width.
        const quint64 magnitude = negative ? ((~raw + 1) & mask) : raw;
        value.text = decorated(QString::number(magnitude), negative, true);
        value.words = wordsOf(raw, wordCount(dataType));
        break;
    }
    case 4: case 5: case 6: case 12: case 13: case 14: {
        const quint64 raw = bits(width);
        value.text = decorated(QString::number(raw), false, false);
        value.words = wordsOf(raw, wordCount(dataType));
        break;
    }
    case 7: case 8: case 9: {
        // Each decimal digit is one nibble.
        const int digits = 1 + below(width / 4);
        QString text;
        quint64 nibbles = 0;
        for (int i = 0; i < digits; ++i) {
            const int digit = below(10);
            text += QChar('0' + digit);
            // The text 1234 becomes 0x1234. With at most width / 4 digits, none is pushed out of
            // the type's words.
            nibbles = (nibbles << 4) | quint64(digit);
        }
        value.text = text;
        value.words = wordsOf(nibbles, wordCount(dataType));
        break;
    }
    case 10: case 11: {
        // Fixed notation only, with no more digits than the type holds, so
        // the text is one number of the type.
        const int significant = dataType == 10 ? 6 : 15;
        QString digits;
        const int count = 1 + below(significant);
        for (int i = 0; i < count; ++i)
            digits += QChar('0' + below(10));
        // For the digits 25, a point at 0 gives .25, at 1 gives 2.5 and at 2 no point at all. A
        // text therefore never ends in a point, a form refused() lists as 1. for type 10.
        const int point = below(count + 1);
        QString text = digits.left(point);
        if (point < count)
            text += QLatin1Char('.') + digits.mid(point);
        if (text.startsWith(QLatin1Char('.')) && below(2) == 0)
            text.prepend(QLatin1Char('0'));
        if (below(2) == 0)
            text.prepend(QLatin1Char('-'));
        value.text = text;
        const QByteArray c = text.toLatin1();
        if (dataType == 10) {
            const float f = std::strtof(c.constData(), nullptr);
            quint32 pattern;
            // Takes over the bits unchanged: 1.5 is 0x3FC00000, so the words are 0x0000 and
            // 0x3FC0, and a text such as -0 keeps its sign bit.
            std::memcpy(&pattern, &f, sizeof pattern);
            value.words = wordsOf(pattern, 2);
        } else {
            const double d = std::strtod(c.constData(), nullptr);
            quint64 pattern;
            std::memcpy(&pattern, &d, sizeof pattern);
            value.words = wordsOf(pattern, 4);
        }
        break;
    }
    case 17: {
        // First character in the low byte of each word, an odd last one
        // alone in the low byte of the last word.
        const int length = 1 + below(6);
        // Printable ASCII from 0x20 to 0x7E, with about one character in 16 being 0xE9, which
        // needs the eighth bit but still fits one byte.
        for (int i = 0; i < length; ++i)
            value.text += below(16) == 0 ? QChar(0xE9) : QChar(0x20 + below(0x5F));
        // ABC becomes 0x4241 and 0x0043.
        for (int i = 0; i < length; i += 2) {
            const quint16 low = value.text.at(i).unicode();
            const quint16 high = i + 1 < length ? value.text.at(i + 1).unicode() : 0;
            value.words.append(quint16(low | (high << 8)));
        }
        break;
    }
    case 18: {
        const quint16 raw = quint16(bits(16));
        QString text = QString::number(raw, 2);
        if (below(2) == 0)
            text = text.rightJustified(16, QLatin1Char('0'));
        value.text = text;
        value.words = {raw};
        break;
    }
    default:
        break;
    }
    return value;
}

// Bad forms are mixed with numbers outside the type: 2147483648 for type 2 is one above the signed
// 32-bit maximum. Keep this in step with valid(): +5 is refused for type 4, where valid() never
// adds a plus.
QString ValueMaker::refused(int dataType)
{
    QStringList texts;
    switch (dataType) {
    case 1: texts = QStringList{"70000", "-32769", "abc", "1.5", "", "1 2"}; break;
    case 2: texts = QStringList{"2147483648", "-2147483649", "x"}; break;
    case 3: texts = QStringList{"9223372036854775808", "-9223372036854775809", "--1"}; break;
    case 4: texts = QStringList{"65536", "-1", "+5"}; break;
    case 5: texts = QStringList{"4294967296", "1e3"}; break;
    case 6: texts = QStringList{"18446744073709551616", " 1"}; break;
    case 7: texts = QStringList{"12345", "-1", "12a"}; break;
    case 8: texts = QStringList{"123456789", "0x12"}; break;
    case 9: texts = QStringList{"12345678901234567", "1.0"}; break;
    // 34 followed by 38 zeros is 3.4e39, about ten times the largest float.
    case 10: texts = QStringList{"1e", "1.", QStringLiteral("34") + QString(38, QLatin1Char('0')), "1,5"}; break;
    case 11: texts = QStringList{QStringLiteral("1") + QString(400, QLatin1Char('0')), "-"}; break;
    case 12: texts = QStringList{"FF", "65536", "0x1"}; break;
    case 13: texts = QStringList{"1A", "4294967296"}; break;
    case 14: texts = QStringList{"ABCDEF", "18446744073709551616"}; break;
    case 17: texts = QStringList{""}; break;
    case 18: texts = QStringList{"2", "11111111111111111", "abc"}; break;
    default: texts = QStringList{"1"}; break;
    }
    return texts.at(below(texts.size()));
}
