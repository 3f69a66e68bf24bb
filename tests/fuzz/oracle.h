#ifndef FUZZ_ORACLE_H
#define FUZZ_ORACLE_H

// What the fuzz targets hold the driver to, worked out here from the rules of
// the protocol and not by calling the code under test: the FCS, the word order
// of a frame, the address syntax and the rendering of data words. The address
// and value rules are also stated as patterns, the form the driver's scanners
// must agree with for every text. The frame rules here are a copy of
// CommandHandler's kept on purpose, so that the two are checked one against
// the other.

#include <QByteArray>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace oracle {

// What the target was doing, printed with a failed property.
inline QString &context()
{
    static QString text;
    return text;
}

} // namespace oracle

// A property failure must stop the fuzzer as a crash does, with the input kept.
#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property failed: %s\n  while: %s\n", __FILE__, __LINE__, \
                         #condition, oracle::context().toUtf8().toPercentEncoding(" :=,").constData()); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

namespace oracle {

// The bytes as UTF-16 code units, low byte first; an odd last byte is left
// out. Unlike UTF-8, this reaches every text, lone surrogates among them.
inline QString utf16Units(const QByteArray &bytes)
{
    QString text;
    for (int at = 0; at + 1 < bytes.size(); at += 2)
        text += QChar(ushort(uchar(bytes.at(at)) | (uchar(bytes.at(at + 1)) << 8)));
    return text;
}

inline bool isDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

inline bool isUpperHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
}

inline int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// Exclusive OR of the 8-bit codes of the characters; one without a Latin-1
// form counts as '?'.
inline int fcs(const QString &text)
{
    int sum = 0;
    for (QChar c : text)
        sum ^= c.unicode() <= 0xFF ? c.unicode() : '?';
    return sum;
}

inline QString fcsText(const QString &text)
{
    return QString::asprintf("%02X", fcs(text));
}

// Cut into groups of four from the left and join them in the opposite order;
// a short group at the right end comes first.
template <typename Text>
Text reversedGroups(const Text &text)
{
    Text out;
    const int full = int(text.size()) / 4 * 4;
    if (full < text.size())
        out += text.mid(full);
    for (int at = full - 4; at >= 0; at -= 4)
        out += text.mid(at, 4);
    return out;
}

// The whole text as an unsigned hexadecimal number of `bits` bits; anything
// else (empty, not hex, too wide) reads as 0.
inline std::uint64_t hexNumber(const QByteArray &text, int bits)
{
    if (text.isEmpty())
        return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        const int digit = hexValue(c);
        if (digit < 0)
            return 0;
        if ((value >> (bits - 4)) != 0)
            return 0;
        value = (value << 4) | std::uint64_t(digit);
    }
    return value;
}

// A name, the designator of its canonical texts, and the second letter of
// its commands' headers: AR goes by RJ/WJ, timers and counters by RC/WC,
// the CIO names by RR/WR, every other area by its designator. EM alone has
// banks, 0 to 18 hex, and is named with its bank only (E2_100).
// A copy of the driver's table written out again on purpose: an oracle that
// read the driver's own would agree with any fault in it.
struct Area {
    const char *name;
    char designator;
    char header;
    int highestBank = -1;
};

const Area areas[] = {
    {"R", 'R', 'R'},   {"H", 'H', 'H'},  {"A", 'A', 'J'},  {"L", 'L', 'L'},  {"T", 'T', 'C'},  {"D", 'D', 'D'},
    {"X", 'X', 'X'},   {"S", 'R', 'R'},  {"#", '#', '#'},  {"$", '$', '$'},  {"%", '%', '%'},  {"IR", 'R', 'R'},
    {"CI", 'R', 'R'},  {"HR", 'H', 'H'}, {"AR", 'A', 'J'}, {"LR", 'L', 'L'}, {"TC", 'T', 'C'}, {"DM", 'D', 'D'},
    {"FX", 'X', 'X'},  {"SR", 'R', 'R'}, {"CIO", 'R', 'R'}, {"E", 'E', 'E', 0x18},
};

// An address text as the address check must see it.
struct Address {
    bool valid = false;
    char designator = 0;
    char header = 0; // meaningful when valid
    int bank = -1;   // of EM, when valid; -1 for any other area
    int word = 0;  // meaningful when valid
    int bit = 0;   // the number after the first point, 0 when there is none
    QString canonical;
    // What the frame carries in place of the canonical text: the header
    // letter for the designator, an EM bank without its "_".
    QString wire;
};

// "E", the bank in one or two hex digits and "_", where an EM address
// starts so; -1 for a text that does not. *end is where the word begins.
inline int emBankAt(const QString &text, int *end)
{
    if (text.isEmpty() || (text.at(0) != QLatin1Char('E') && text.at(0) != QLatin1Char('e')))
        return -1;
    int bank = 0;
    int i = 1;
    for (; i < text.size() && i <= 2; ++i) {
        const ushort c = text.at(i).unicode();
        const int digit = c < 0x80 ? hexValue(char(c)) : -1;
        if (digit < 0)
            break;
        bank = bank * 16 + digit;
    }
    if (i == 1 || i >= text.size() || text.at(i) != QLatin1Char('_'))
        return -1;
    *end = i + 1;
    return bank;
}

// An area name, the word's digits and, after one point, the bit's digits;
// or "E", an EM bank in one or two hex digits, "_" and the same; nothing
// else. The bit saturates at 65535, which is as out of range as anything
// above it.
inline Address parseAddress(const QString &text)
{
    Address result;
    int i = 0;
    const int bank = emBankAt(text, &i);
    if (bank < 0) {
        while (i < text.size() && !isDigit(text.at(i)) && text.at(i) != QLatin1Char('.'))
            ++i;
    }
    const QString area = bank < 0 ? text.left(i).toUpper() : QStringLiteral("E");
    if (i == 0)
        return result;
    const int wordStart = i;
    std::uint64_t word = 0;
    for (; i < text.size() && isDigit(text.at(i)); ++i)
        word = std::min<std::uint64_t>(word * 10 + std::uint64_t(text.at(i).unicode() - '0'), 10000);
    if (i == wordStart)
        return result;
    std::uint64_t bit = 0;
    if (i < text.size()) {
        if (text.at(i) != QLatin1Char('.'))
            return result;
        const int bitStart = ++i;
        for (; i < text.size() && isDigit(text.at(i)); ++i)
            bit = std::min<std::uint64_t>(bit * 10 + std::uint64_t(text.at(i).unicode() - '0'), 65535);
        if (i == bitStart || i != text.size())
            return result;
    }
    // A well-formed text keeps its bit number, whether or not it names a place.
    result.bit = int(bit);
    if (word > 9999)
        return result;

    for (const Area &entry : areas) {
        if (area != QLatin1String(entry.name))
            continue;
        if ((entry.highestBank < 0) != (bank < 0) || bank > entry.highestBank)
            return result;
        result.valid = true;
        result.designator = entry.designator;
        result.header = entry.header;
        result.bank = bank;
        result.word = int(word);
        if (bank < 0) {
            result.canonical = QString::asprintf("%c%04d", entry.designator, result.word);
            result.wire = QString::asprintf("%c%04d", entry.header, result.word);
        } else {
            result.canonical = QString::asprintf("%c%02X_%04d", entry.designator, bank, result.word);
            result.wire = QString::asprintf("%c%02X%04d", entry.header, bank, result.word);
        }
        return result;
    }
    return result;
}

// Whether an item of that many words at the address names words of its area
// only: the area ends at word 9999, and a command reaching past it names no
// address.
inline bool wordsFit(const Address &address, int words)
{
    return address.valid && address.word + words - 1 <= 9999;
}

// The float nearest to a double, as rounding a decimal text to a float
// gives it; false when that is infinity for a finite value.
inline bool nearestFloat(double value, float *nearest)
{
    const double top = std::numeric_limits<float>::max();
    const double halfGap = (top - double(std::nextafter(std::numeric_limits<float>::max(), 0.0f))) / 2;
    if (std::isnan(value) || std::isinf(value) || std::fabs(value) <= top) {
        *nearest = float(value);
        return true;
    }
    if (std::fabs(value) < top + halfGap) {
        *nearest = value > 0 ? std::numeric_limits<float>::max() : -std::numeric_limits<float>::max();
        return true;
    }
    return false;
}

// "g" style as Qt renders it, six significant digits or the fewest more
// that read back (by strtod) as the very same value; -0 keeps its sign.
template <typename Real>
QByteArray realText(Real value, int maxDigits)
{
    if (value == 0)
        return std::signbit(value) ? QByteArray("-0") : QByteArray("0");
    QByteArray text;
    for (int digits = 6; digits <= maxDigits; ++digits) {
        text = QByteArray::number(double(value), 'g', digits);
        const double back = std::strtod(text.constData(), nullptr);
        float single = 0;
        const bool same = sizeof(Real) == sizeof(float) ? nearestFloat(back, &single) && single == float(value)
                                                        : back == double(value);
        if (same)
            break;
    }
    return text;
}

// The address and value rules as patterns. "\d" is an ASCII digit and "\D"
// any other character; "$" also matches before one final line feed; a text
// that is no valid UTF-16 (a lone surrogate) matches no pattern at all.
namespace patterns {

inline bool matches(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

// The address check of a text against the area table, by a pattern: an
// area name of anything but digits and points, the word's digits, then
// optionally a point and the bit's digits, and nothing after ("\\z", not
// "$", which would let a final line feed through); or EM's form, "E" in
// either case, the bank in one or two hex digits, "_", and the same.
struct Address {
    int form = 0;
    QString after; // the caller's text afterwards
    QString area;  // what stands before the first digit of the text before its first point, or "E"
    qint32 word = -1;
    int bit = 0;
    int bank = -1; // of a text in EM's form
};

// 1 for the bit form, 2 for the word form, 0 when the designator, word and
// bit number joined make neither: the canonical text must start with a
// designator that is no digit.
inline int form(const QString &designator, int word, int bit)
{
    static const QRegularExpression bitForm(QStringLiteral("^\\D+[0-9]+\\.[0-9]+$"));
    static const QRegularExpression wordForm(QStringLiteral("^\\D+[0-9]+$"));
    QString candidate = designator + QString::number(word);
    if (bit <= 15)
        candidate += QLatin1Char('.') + QString::number(bit);
    if (bitForm.match(candidate).hasMatch())
        return 1;
    return wordForm.match(candidate).hasMatch() ? 2 : 0;
}

inline qint32 saturated(const QString &digits, qint32 limit)
{
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok);
    return ok && number <= limit ? qint32(number) : limit;
}

// A text in EM's form up to its "_": its bank, the area "E", and the word
// and bit when the rest is well formed; the form of any other area never
// applies to it.
inline Address checkEmAddress(const QString &text, const QRegularExpressionMatch &head)
{
    static const QRegularExpression syntax(QStringLiteral("^[Ee][0-9A-Fa-f]{1,2}_(\\d+)(?:\\.(\\d+))?\\z"));
    Address result;
    result.after = text;
    result.area = QStringLiteral("E");
    result.bank = head.captured(1).toInt(nullptr, 16);
    const QRegularExpressionMatch match = syntax.match(text);
    if (!match.hasMatch())
        return result;
    result.word = saturated(match.captured(1), std::numeric_limits<qint32>::max());
    result.bit = match.capturedLength(2) > 0 ? saturated(match.captured(2), 65535) : 0;
    if (result.word > 9999 || result.bank > 0x18)
        return result;
    result.form = form(QStringLiteral("E"), result.word, result.bit);
    result.after = QString::asprintf("E%02X_%04d", result.bank, result.word);
    return result;
}

inline Address checkAddress(const QString &text)
{
    static const QRegularExpression syntax(QStringLiteral("^([^\\d.]+)(\\d+)(?:\\.(\\d+))?\\z"));
    static const QRegularExpression areaRun(QStringLiteral("^\\D*"));
    static const QRegularExpression emHead(QStringLiteral("^[Ee]([0-9A-Fa-f]{1,2})_"));
    Address result;
    result.after = text;
    if (!text.isValidUtf16())
        return result;
    const QRegularExpressionMatch head = emHead.match(text);
    if (head.hasMatch())
        return checkEmAddress(text, head);
    const int point = text.indexOf(QLatin1Char('.'));
    result.area = areaRun.match(point < 0 ? text : text.left(point)).captured(0).toUpper();
    const QRegularExpressionMatch match = syntax.match(text);
    if (!match.hasMatch())
        return result;
    result.word = saturated(match.captured(2), std::numeric_limits<qint32>::max());
    result.bit = match.capturedLength(3) > 0 ? saturated(match.captured(3), 65535) : 0;
    if (result.word > 9999)
        return result;
    for (const Area &entry : areas) {
        if (result.area != QLatin1String(entry.name) || entry.highestBank >= 0)
            continue;
        result.form = form(QString(QLatin1Char(entry.designator)), result.word, result.bit);
        result.after = QLatin1Char(entry.designator) + QStringLiteral("%1").arg(result.word, 4, 10, QLatin1Char('0'));
        return result;
    }
    return result;
}

struct ValueClasses {
    bool boolean = false;
    bool unsignedNumber = false;
    bool signedNumber = false;
    bool real = false;
    bool hex = false;
    bool text = false;

    bool operator==(const ValueClasses &o) const
    {
        return boolean == o.boolean && unsignedNumber == o.unsignedNumber && signedNumber == o.signedNumber
            && real == o.real && hex == o.hex && text == o.text;
    }
};

inline ValueClasses valueClasses(const QString &text)
{
    static const QRegularExpression boolean(QStringLiteral("^[0-1]$"));
    static const QRegularExpression unsignedNumber(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression signedNumber(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[-+]?[0-9]*\\.?[0-9]+([eE][-+]?[0-9]+)?$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    static const QRegularExpression anyText(QStringLiteral("^[\\D\\d]+$"));
    ValueClasses classes;
    classes.boolean = matches(boolean, text);
    classes.unsignedNumber = matches(unsignedNumber, text);
    classes.signedNumber = matches(signedNumber, text);
    classes.real = matches(real, text);
    classes.hex = matches(hex, text);
    classes.text = matches(anyText, text);
    return classes;
}

} // namespace patterns

// Decimal integer text as written for an integer item (optional sign, digits,
// at most one final line feed, which the value patterns let through), reduced
// to sign and digits without leading zeros, so '+5', '005' and '5' are one
// number. Empty when the text is no such number.
inline QString canonicalInteger(QString text, bool signAllowed)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    bool negative = false;
    int i = 0;
    if (signAllowed && i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        negative = text.at(i++) == QLatin1Char('-');
    if (i == text.size())
        return QString();
    for (int d = i; d < text.size(); ++d) {
        if (!isDigit(text.at(d)))
            return QString();
    }
    while (i < text.size() - 1 && text.at(i) == QLatin1Char('0'))
        ++i;
    const QString digits = text.mid(i);
    if (digits == QLatin1String("0"))
        return digits;
    return negative ? QLatin1Char('-') + digits : digits;
}

// The read rendering of a data text, from the data-type table's rules.
inline QByteArray rendering(const QByteArray &data, int dataType)
{
    switch (dataType) {
    case 1: return QByteArray::number(std::int16_t(hexNumber(data, 16)));
    case 2: return QByteArray::number(std::int32_t(hexNumber(data, 32)));
    case 3: return QByteArray::number(qint64(hexNumber(data, 64)));
    case 4:
    case 12: return QByteArray::number(std::uint16_t(hexNumber(data, 16)));
    case 5:
    case 13: return QByteArray::number(std::uint32_t(hexNumber(data, 32)));
    case 6:
    case 14: return QByteArray::number(quint64(hexNumber(data, 64)));
    case 10: {
        const std::uint32_t bits = std::uint32_t(hexNumber(data, 32));
        float value;
        static_assert(sizeof value == sizeof bits, "float is 32 bits");
        std::memcpy(&value, &bits, sizeof value);
        return realText(value, 9);
    }
    case 11: {
        const std::uint64_t bits = hexNumber(data, 64);
        double value;
        static_assert(sizeof value == sizeof bits, "double is 64 bits");
        std::memcpy(&value, &bits, sizeof value);
        return realText(value, 17);
    }
    case 17: {
        // First character in the low byte; a zero byte ends the text.
        const auto byte = [&data](int at) {
            if (data.size() < at + 2)
                return 0;
            const int high = hexValue(data.at(at));
            const int low = hexValue(data.at(at + 1));
            return high < 0 || low < 0 ? 0 : high * 16 + low;
        };
        const int h = byte(0);
        const int l = byte(2);
        QString text;
        if (l != 0) {
            text += QChar(l);
            if (h != 0)
                text += QChar(h);
        }
        return text.toUtf8();
    }
    case 18: {
        const std::uint64_t raw = hexNumber(data, 64);
        const std::uint64_t value = raw > std::uint64_t(INT64_MAX) ? 0 : raw;
        QByteArray bits;
        for (std::uint64_t v = value; v != 0; v >>= 1)
            bits.prepend(char('0' + (v & 1)));
        return bits.rightJustified(16, '0');
    }
    default:
        return data;
    }
}

inline QByteArray bitRendering(const QByteArray &data, int bit)
{
    const std::uint64_t word = hexNumber(data, 16);
    return bit >= 0 && bit <= 15 && ((word >> bit) & 1) ? QByteArray("1") : QByteArray("0");
}

} // namespace oracle

#endif // FUZZ_ORACLE_H
