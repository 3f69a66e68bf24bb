// Any value text and address for every data type: every write frame that the
// builder offers for sending must be well formed, and the words it carries,
// read back through the read rendering, must give the value that was asked
// for, at words of the area only. No accepted value may ever be written as
// a different one. The value check must classify the value text as the value
// patterns do, the text read as UTF-8 and the same bytes as UTF-16 code units
// (lone surrogates among them).
//
// Input: unit byte (as a signed number, so units outside 0 to 99 come up),
// bit-value byte for the bit write, then the address text, a zero byte, and
// the value text (which is also the current word for the bit write; as text
// it ends at its own first zero byte, for the builder as for this target).

#include "protocol/hostlinkmanager.h"
#include "tests/fuzz/oracle.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace {

// Words per value, or 0 for the codes that have nothing to write.
int wordsOf(int dataType, const QString &value)
{
    switch (dataType) {
    case 1: case 4: case 7: case 12: case 18: return 1;
    case 2: case 5: case 8: case 10: case 13: return 2;
    case 3: case 6: case 9: case 11: case 14: return 4;
    case 17: return (value.size() + 1) / 2;
    default: return 0;
    }
}

// Checks the frame field by field and returns its data field, wire order.
QByteArray checkedData(const QByteArray &frame, int unit, const oracle::Address &address, int words)
{
    FUZZ_CHECK(unit >= 0 && unit <= 99);
    FUZZ_CHECK(address.valid);
    FUZZ_CHECK(words > 0);
    // No word past the area's end, which no address names.
    FUZZ_CHECK(oracle::wordsFit(address, words));
    const int dataAt = 1 + 2 + 1 + address.wire.size();
    FUZZ_CHECK(frame.size() == dataAt + 4 * words + 2 + 2);
    FUZZ_CHECK(frame.startsWith('@'));
    FUZZ_CHECK(frame.mid(1, 2) == QByteArray::number(unit).rightJustified(2, '0'));
    FUZZ_CHECK(frame.at(3) == 'W');
    // The area's header letter, an EM bank, the first word.
    FUZZ_CHECK(frame.mid(4, address.wire.size()) == address.wire.toLatin1());
    // "@" through "*": no longer than a PLC takes.
    FUZZ_CHECK(frame.size() - 1 <= 131);
    const QByteArray data = frame.mid(dataAt, 4 * words);
    for (char c : data)
        FUZZ_CHECK(oracle::isUpperHexDigit(c));
    const int fcsAt = dataAt + 4 * words;
    FUZZ_CHECK(frame.mid(fcsAt, 2) == oracle::fcsText(QString::fromLatin1(frame.left(fcsAt))).toLatin1());
    FUZZ_CHECK(frame.endsWith("*\r"));
    return data;
}

// Optional sign, digits, an optional point, at least one digit, an optional
// exponent ("e" or "E", optional sign, digits), and at most one final line
// feed: what a real-number item accepts.
bool realSyntax(QString text)
{
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    const int exponent = std::max(text.indexOf(QLatin1Char('e')), text.indexOf(QLatin1Char('E')));
    if (exponent >= 0) {
        QString power = text.mid(exponent + 1);
        if (power.startsWith(QLatin1Char('+')) || power.startsWith(QLatin1Char('-')))
            power.remove(0, 1);
        if (power.isEmpty())
            return false;
        for (QChar c : power) {
            if (!oracle::isDigit(c))
                return false;
        }
        text.truncate(exponent);
    }
    int i = 0;
    if (i < text.size() && (text.at(i) == QLatin1Char('+') || text.at(i) == QLatin1Char('-')))
        ++i;
    bool point = false;
    for (; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('.') && !point)
            point = true;
        else if (!oracle::isDigit(text.at(i)))
            return false;
    }
    return !text.isEmpty() && oracle::isDigit(text.at(text.size() - 1));
}

// What is read back is exactly the value written: the nearest float or
// double to the text asked for, sign of zero included.
void checkReal(const QString &value, const QByteArray &rendered, bool single)
{
    FUZZ_CHECK(realSyntax(value));
    const double asked = std::strtod(value.toLatin1().constData(), nullptr);
    const double got = std::strtod(rendered.constData(), nullptr);
    FUZZ_CHECK(std::isfinite(got));
    FUZZ_CHECK(std::signbit(got) == std::signbit(asked));
    if (!single) {
        FUZZ_CHECK(got == asked);
        return;
    }
    float askedFloat = 0;
    float gotFloat = 0;
    FUZZ_CHECK(oracle::nearestFloat(asked, &askedFloat));
    FUZZ_CHECK(oracle::nearestFloat(got, &gotFloat));
    FUZZ_CHECK(gotFloat == askedFloat);
}

// Blanks around the digits and a plus sign are no part of the number.
QString canonicalBinary(QString text)
{
    text = text.trimmed();
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    if (text.isEmpty())
        return QString();
    for (QChar c : text) {
        if (c != QLatin1Char('0') && c != QLatin1Char('1'))
            return QString();
    }
    while (text.size() > 1 && text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return text;
}

void checkRoundTrip(const DataFormater &formatter, int dataType, const QString &value, const QByteArray &wire)
{
    if (dataType == 17) {
        // Two characters per word, each word rendered on its own.
        QString back;
        for (int at = 0; at < wire.size(); at += 4) {
            QByteArray word = wire.mid(at, 4);
            formatter.format(&word, dataType);
            back += QString::fromUtf8(word);
        }
        FUZZ_CHECK(back == value);
        return;
    }

    QByteArray rendered = oracle::reversedGroups(wire);
    formatter.format(&rendered, dataType);
    const QString text = QString::fromUtf8(rendered);
    switch (dataType) {
    case 1: case 2: case 3:
        FUZZ_CHECK(!oracle::canonicalInteger(value, true).isEmpty());
        FUZZ_CHECK(text == oracle::canonicalInteger(value, true));
        break;
    case 4: case 5: case 6: case 12: case 13: case 14:
    case 7: case 8: case 9:
        // BCD shows its digits with leading zeros: the same number.
        FUZZ_CHECK(!oracle::canonicalInteger(value, false).isEmpty());
        FUZZ_CHECK(oracle::canonicalInteger(text, false) == oracle::canonicalInteger(value, false));
        break;
    case 10:
        checkReal(value, rendered, true);
        break;
    case 11:
        checkReal(value, rendered, false);
        break;
    case 18:
        FUZZ_CHECK(!canonicalBinary(value).isEmpty());
        FUZZ_CHECK(canonicalBinary(text) == canonicalBinary(value));
        break;
    default:
        FUZZ_CHECK(false);
    }
}

void checkValueClasses(const QString &value)
{
    oracle::context() = QStringLiteral("value classes of ") + value;
    UserDefinedFieldsHandler::dataValue classes;
    classes.init(value);
    oracle::patterns::ValueClasses got;
    got.boolean = classes.isBoolean;
    got.unsignedNumber = classes.isUnsigned;
    got.signedNumber = classes.isSigned;
    got.real = classes.isReal;
    got.hex = classes.isHex;
    got.text = classes.isText;
    FUZZ_CHECK(got == oracle::patterns::valueClasses(value));
}

// A device of the other orders gets the same words with each value's words
// the other way round (w3 w2 w1 w0 for four), and with the two bytes of each
// word of a text swapped; those words read back in that order as the value
// the default order's words read back as.
void checkOtherOrders(const HostlinkManager &manager, int unit, const QString &addressText, const QString &value,
                      int dataType, const PlcItem &typed)
{
    const ValueOrder turned(ValueOrder::Order::HighFirst, ValueOrder::Order::HighFirst);
    PlcItem other;
    FUZZ_CHECK(manager.describeWrite(unit, addressText, value, dataType, &other, turned) == 0);
    const QByteArray &wire = typed.encoded;
    const int words = wire.size() / 4;
    QByteArray expected;
    for (int w = 0; w < words; ++w) {
        if (dataType == 17)
            expected += wire.mid(4 * w + 2, 2) + wire.mid(4 * w, 2);
        else
            expected += wire.mid(4 * (words - 1 - w), 4);
    }
    FUZZ_CHECK(other.encoded == expected);
    FUZZ_CHECK(manager.valueOf(other, HostlinkManager::reversedWords(other.encoded), 0, turned) ==
               manager.valueOf(typed, HostlinkManager::reversedWords(typed.encoded)));
}

void checkBitWrite(HostlinkManager &manager, int unit, const QString &addressText, const oracle::Address &address,
                   const QByteArray &current, int bitValue)
{
    QByteArray buffer = current;
    const int result = manager.mkWriteBitCmd(unit, addressText, &buffer, bitValue);
    oracle::context() = QStringLiteral("bit write unit=%1 address=%2 current=%3 bit value=%4 frame=%5")
                            .arg(unit).arg(addressText, QString::fromUtf8(current)).arg(bitValue)
                            .arg(QString::fromUtf8(buffer));
    // The typed bit a write call goes by is judged, set and framed alike.
    PlcItem typed;
    QByteArray typedWord = current;
    const int typedResult = manager.describeBit(unit, addressText, bitValue, &typed);
    FUZZ_CHECK(typedResult == (result == InvalidBoolean || result == AddressInvalid ? result : 0));
    if (typedResult == 0) {
        FUZZ_CHECK(HostlinkManager::setBitOf(typed, bitValue, &typedWord) == result);
        if (result == 0)
            FUZZ_CHECK(manager.writeCommand(unit, typed, typedWord) == buffer);
    }
    if (result != 0) {
        FUZZ_CHECK(buffer == current);
        return;
    }
    FUZZ_CHECK(typedResult == 0);
    FUZZ_CHECK(bitValue == 0 || bitValue == 1);
    FUZZ_CHECK(address.bit <= 15);
    const QByteArray wire = checkedData(buffer, unit, address, 1);

    // The other fifteen bits must be the word as the PLC gave it.
    bool strictHex = !current.isEmpty() && current.size() <= 16;
    for (char c : current)
        strictHex = strictHex && oracle::hexValue(c) >= 0;
    if (!strictHex)
        return;
    quint16 word = quint16(oracle::hexNumber(current, 64));
    const quint16 mask = quint16(1u << address.bit);
    word = bitValue ? quint16(word | mask) : quint16(word & ~mask);
    FUZZ_CHECK(wire == QByteArray::number(word, 16).toUpper().rightJustified(4, '0'));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int unit = std::int8_t(data[0]);
    const int bitValue = int(data[1] % 4) - 1;
    const QByteArray rest(reinterpret_cast<const char *>(data + 2), int(size - 2));
    const int split = rest.indexOf('\0');
    const QString addressText = QString::fromUtf8(split < 0 ? rest : rest.left(split));
    const QByteArray valueBytes = split < 0 ? QByteArray() : rest.mid(split + 1);
    const QString value = QString::fromUtf8(valueBytes);
    const oracle::Address address = oracle::parseAddress(addressText);
    checkValueClasses(value);
    checkValueClasses(oracle::utf16Units(valueBytes));

    HostlinkManager manager;
    for (int dataType = 0; dataType <= 20; ++dataType) {
        QByteArray buffer = valueBytes;
        const int result = manager.mkWriteCmd(unit, addressText, &buffer, dataType);
        // The typed item a write call goes by is judged and framed alike.
        PlcItem typed;
        oracle::context() = QStringLiteral("type=%1 unit=%2 address=%3 value=%4 frame=%5")
                                .arg(dataType).arg(unit).arg(addressText, value, QString::fromUtf8(buffer));
        FUZZ_CHECK(manager.describeWrite(unit, addressText, QString::fromUtf8(valueBytes), dataType, &typed) == result);
        if (result != 0)
            continue;
        FUZZ_CHECK(manager.writeCommand(unit, typed, typed.encoded) == buffer);
        const QByteArray wire = checkedData(buffer, unit, address, wordsOf(dataType, value));
        checkRoundTrip(manager.formatter, dataType, value, wire);
        checkOtherOrders(manager, unit, addressText, QString::fromUtf8(valueBytes), dataType, typed);
    }
    checkBitWrite(manager, unit, addressText, address, valueBytes, bitValue);
    return 0;
}
