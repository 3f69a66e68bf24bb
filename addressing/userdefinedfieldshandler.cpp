#include "addressing/userdefinedfieldshandler.h"

#include "addressing/datatypes.h"
#include "systemerror/systemerror.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

struct AreaEntry {
    const char *name;
    const char *designator;
};

// Several names map to one designator (IR, SR and S all read the R area).
// Every designator but "I" is also a name, so a canonical address parses
// back to itself.
const AreaEntry memoryAreas[] = {
    {"R", "R"},  {"H", "H"},  {"A", "A"},  {"L", "L"},   {"T", "T"},   {"D", "D"},   {"X", "X"},
    {"S", "R"},  {"#", "#"},  {"$", "$"},  {"%", "%"},   {"IR", "R"},  {"CI", "I"},  {"HR", "H"},
    {"AR", "A"}, {"LR", "L"}, {"TC", "T"}, {"DM", "D"},  {"FX", "X"},  {"SR", "R"},  {"CIO", "I"},
};

constexpr int maxAreaNameLength = 3;
constexpr int maxWordNo = 9999;
constexpr int maxBitNo = 15;

// A digit of an address or a value is an ASCII digit, whatever Unicode says.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Half of a surrogate pair without the other half makes the whole text
// unreadable as characters: such a text holds no area, no word and no value.
bool hasLoneSurrogate(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// The first run of non-digits is the area, in upper case, and the first run
// of digits the word, saturated so that a run too long for qint32 still
// fails the range check. Either run may come first.
void scanAddressPart(const QString &addressPart, QString *area, qint32 *wordNo)
{
    const QChar *const chars = addressPart.constData();
    const int size = addressPart.size();

    int at = 0;
    while (at < size && isDigit(chars[at]))
        ++at;
    const int areaStart = at;
    while (at < size && !isDigit(chars[at]))
        ++at;
    *area = at > areaStart ? QString(chars + areaStart, at - areaStart).toUpper() : QString();

    // The digit run is either the one before the area or the one after it.
    at = areaStart > 0 ? 0 : at;
    if (at == size) {
        *wordNo = 0;
        return;
    }
    qint64 number = 0;
    for (; at < size && isDigit(chars[at]); ++at) {
        number = number * 10 + (chars[at].unicode() - '0');
        if (number > std::numeric_limits<qint32>::max()) {
            *wordNo = std::numeric_limits<qint32>::max();
            return;
        }
    }
    *wordNo = qint32(number);
}

// The index of the first name equal to the area, or -1. Every item looks its
// area up, so the length and the first character are compared inline: for
// all but one or two of the names, they settle it.
int indexOfArea(const QStringList &names, const QString &area)
{
    const int size = area.size();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.size() == size && (size == 0 || name.at(0) == area.at(0)) && name == area)
            return i;
    }
    return -1;
}

// The canonical text: the designator and the word, 0 to 9999, in four digits.
QString canonicalAddress(const QString &designator, int wordNo)
{
    const int size = designator.size();
    QString text(size + 4, Qt::Uninitialized);
    QChar *to = text.data();
    std::copy(designator.constData(), designator.constData() + size, to);
    to[size] = QLatin1Char(char('0' + wordNo / 1000));
    to[size + 1] = QLatin1Char(char('0' + wordNo / 100 % 10));
    to[size + 2] = QLatin1Char(char('0' + wordNo / 10 % 10));
    to[size + 3] = QLatin1Char(char('0' + wordNo % 10));
    return text;
}

// The classes of a value text: each judges the whole text, one final line
// feed aside. Digits and hex letters are ASCII ones, so a character outside
// ASCII fits the text class alone.
void classify(const QString &text, UserDefinedFieldsHandler::dataValue *value)
{
    value->isBoolean = value->isUnsigned = value->isSigned = value->isReal = value->isHex = false;
    value->isText = !text.isEmpty() && !hasLoneSurrogate(text);
    if (!value->isText)
        return;
    const QChar *const chars = text.constData();
    const int size = text.endsWith(QLatin1Char('\n')) ? text.size() - 1 : text.size();
    if (size == 0)
        return;

    bool digitsOnly = true;
    bool hexOnly = true;
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        const bool digit = isDigit(chars[i]);
        digitsOnly = digitsOnly && digit;
        hexOnly = hexOnly && (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }

    // A sign may open the signed and the real forms.
    const ushort first = chars[0].unicode();
    const int signEnd = (first == '-' || first == '+') ? 1 : 0;
    bool digitsAfterSign = signEnd < size;
    bool realAfterSign = signEnd < size && isDigit(chars[size - 1]);
    int points = 0;
    for (int i = signEnd; i < size && (digitsAfterSign || realAfterSign); ++i) {
        const bool digit = isDigit(chars[i]);
        const bool point = chars[i] == QLatin1Char('.');
        points += point ? 1 : 0;
        digitsAfterSign = digitsAfterSign && digit;
        realAfterSign = realAfterSign && (digit || point);
    }

    value->isBoolean = size == 1 && (first == '0' || first == '1');
    value->isUnsigned = digitsOnly;
    value->isSigned = digitsAfterSign;
    // Digits with at most one point, a digit last.
    value->isReal = realAfterSign && points <= 1;
    value->isHex = hexOnly;
}

} // namespace

UserDefinedFieldsHandler::dataValue::dataValue()
    : isBoolean(false), isUnsigned(false), isSigned(false), isReal(false), isHex(false), isText(false)
{
}

void UserDefinedFieldsHandler::dataValue::init(QString valueText)
{
    text = std::move(valueText);
    classify(text, this);
}

UserDefinedFieldsHandler::memoryAddress::memoryAddress() : wordNo(-1), bitNo(0)
{
}

void UserDefinedFieldsHandler::memoryAddress::init(QString *text)
{
    const int point = text->indexOf(QLatin1Char('.'));
    if (point >= 0) {
        const int nextPoint = text->indexOf(QLatin1Char('.'), point + 1);
        const int bitLength = nextPoint < 0 ? -1 : nextPoint - point - 1;
        addressPart = text->left(point);
        bool ok = false;
        const quint16 bit = text->midRef(point + 1, bitLength).toUShort(&ok);
        bitNo = ok ? bit : 0;
    } else {
        addressPart = *text;
        bitNo = 0;
    }

    if (hasLoneSurrogate(addressPart)) {
        area = QString();
        wordNo = 0;
        return;
    }
    scanAddressPart(addressPart, &area, &wordNo);
}

UserDefinedFieldsHandler::UserDefinedFieldsHandler()
{
    for (const AreaEntry &entry : memoryAreas)
        addArea(QLatin1String(entry.name), QLatin1String(entry.designator));
}

int UserDefinedFieldsHandler::addArea(QString name, QString designator)
{
    if (name.length() > maxAreaNameLength)
        return AreaNameTooLong;
    if (designator.length() != 1)
        return AreaDesignatorTooLong;
    // Names are looked up in upper case, so a name differing only in case
    // would never be found again.
    const QString upperName = name.toUpper();
    if (areaNames.contains(upperName))
        return AreaAlreadyStored;
    areaDesignators.append(designator.toUpper());
    areaNames.append(upperName);
    return Ok;
}

int UserDefinedFieldsHandler::checkAddressFormat(QString *addressText)
{
    address.init(addressText);
    if (address.wordNo < 0 || address.wordNo > maxWordNo)
        return 0;
    const int index = indexOfArea(areaNames, address.area);
    if (index < 0)
        return 0;
    const QString &designator = areaDesignators.at(index);

    // A designator is one character, or the few of its upper case. One that
    // is a digit would read as part of the word, and half a surrogate pair
    // is no character: neither heads an address.
    if (isDigit(designator.at(0)) || hasLoneSurrogate(designator))
        return 0;
    *addressText = canonicalAddress(designator, address.wordNo);
    return address.bitNo <= maxBitNo ? 1 : 2;
}

int UserDefinedFieldsHandler::checkDataType(QString valueText, int dataType)
{
    value.init(std::move(valueText));
    switch (dataTypeInfo(dataType).check) {
    case ValueCheck::Boolean:
        return value.isBoolean;
    case ValueCheck::Unsigned:
        return value.isUnsigned;
    case ValueCheck::Signed:
        return value.isSigned;
    case ValueCheck::Real:
        return value.isReal;
    case ValueCheck::Hex:
        return value.isHex;
    case ValueCheck::Text:
        return value.isText;
    case ValueCheck::Never:
        break;
    }
    return 0;
}

int UserDefinedFieldsHandler::validateAddressAndData(QString *addressText, QString valueText, int dataType,
                                                     int expected)
{
    // The address is checked (and rewritten) first, whatever the value gives.
    const int form = checkAddressFormat(addressText);
    if (checkDataType(std::move(valueText), dataType) != expected)
        return DataInvalid;
    if (form == 0)
        return AddressInvalid;
    return Ok;
}
