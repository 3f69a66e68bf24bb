#include "addressing/userdefinedfieldshandler.h"

#include "addressing/datatypes.h"
#include "systemerror/systemerror.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace {

constexpr int noBank = UserDefinedFieldsHandler::noBank;

struct AreaEntry {
    const char *name;
    const char *designator;
    const char *header;
    int highestBank = noBank;
};

// Several names map to one designator (IR, SR, S and CIO all name the
// IR/SR area, which real PLCs call CIO and read with RR). The header letter
// is the PLC's own where its commands are not named after the designator.
// Every designator is also a name, so a canonical address parses back to
// itself. EM, the extended data memory, is the one area of banks: its
// addresses name the bank before the word (E2_100) and its commands carry
// it before the first word. CS/CJ CPUs have banks 0 to C hex, some newer
// ones up to 18 hex; a bank the unit lacks it refuses itself (end code 15).
const AreaEntry memoryAreas[] = {
    {"R", "R", "R"},   {"H", "H", "H"},   {"A", "A", "J"},   {"L", "L", "L"},    {"T", "T", "C"},
    {"D", "D", "D"},   {"X", "X", "X"},   {"S", "R", "R"},   {"#", "#", "#"},    {"$", "$", "$"},
    {"%", "%", "%"},   {"IR", "R", "R"},  {"CI", "R", "R"},  {"HR", "H", "H"},   {"AR", "A", "J"},
    {"LR", "L", "L"},  {"TC", "T", "C"},  {"DM", "D", "D"},  {"FX", "X", "X"},   {"SR", "R", "R"},
    {"CIO", "R", "R"},  {"E", "E", "E", 0x18},
};

constexpr int maxAreaNameLength = 3;
constexpr int canonicalWordDigits = 4;
// A bank is written in one or two hex digits, and canonically in two; the
// mark separates it from the word.
constexpr int maxBankDigits = 2;
constexpr QChar bankMark = QLatin1Char('_');
constexpr int maxWordNo = 9999;
constexpr int maxBitNo = 15;

// The area ends at word 9999 for every item: one whose words would run past
// it names no place there, whatever its first word.
bool endsInArea(int firstWord, int words)
{
    return words <= maxWordNo - firstWord + 1;
}

// A digit of an address or a value is an ASCII digit, whatever Unicode says.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The value of an ASCII hex digit in either case; -1 for any other character.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return u >= 'A' && u <= 'F' ? u - 'A' + 10 : -1;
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

// Digits from `from` up to `to`, at least one and nothing else; the value
// saturates at `limit`, so that a run too long for any number still fails
// the range check that follows.
bool readDigits(const QString &text, int from, int to, qint32 limit, qint32 *value)
{
    if (from >= to)
        return false;
    qint64 number = 0;
    for (int at = from; at < to; ++at) {
        const QChar c = text.at(at);
        if (!isDigit(c))
            return false;
        number = qMin<qint64>(number * 10 + (c.unicode() - '0'), limit);
    }
    *value = qint32(number);
    return true;
}

// The entry of the first area of that name, or -1. Every item looks its
// area up, so the length and the first character are compared inline: for
// all but one or two of the names, they settle it.
int areaNamed(const QStringList &names, const QString &area)
{
    const int size = area.size();
    for (int i = 0; i < names.size(); ++i) {
        const QString &name = names.at(i);
        if (name.size() == size && (size == 0 || name.at(0) == area.at(0)) && name == area)
            return i;
    }
    return -1;
}

bool isAsciiText(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

QChar asciiUpper(QChar c)
{
    const ushort u = c.unicode();
    return u >= 'a' && u <= 'z' ? QChar(ushort(u - 'a' + 'A')) : c;
}

// The area text in upper case, and with the table's names the entry of the
// first area of that name (-1 for none). A name the table has is shared,
// not made anew: every item's address names one.
QString upperAreaName(QStringView text, const QStringList *names, int *found)
{
    // Outside ASCII, upper case may change a text's length ("ß" is "SS").
    if (!isAsciiText(text)) {
        const QString upper = text.toString().toUpper();
        if (names)
            *found = areaNamed(*names, upper);
        return upper;
    }
    for (int i = 0; names && i < names->size(); ++i) {
        const QString &name = names->at(i);
        if (name.size() != text.size())
            continue;
        int at = 0;
        while (at < text.size() && asciiUpper(text.at(at)) == name.at(at))
            ++at;
        if (at == text.size()) {
            *found = i;
            return name;
        }
    }
    QString upper(text.size(), Qt::Uninitialized);
    QChar *to = upper.data();
    for (const QChar c : text)
        *to++ = asciiUpper(c);
    return upper;
}

// The word's digits from wordStart to the end of the address part, and the
// bit's digits after the point, if there is one, into the record; its word
// stays -1 unless both are well formed.
inline void readWordAndBit(const QString &text, int wordStart, int point,
                           UserDefinedFieldsHandler::memoryAddress *record)
{
    const QString &addressPart = record->addressPart;
    qint32 word = 0;
    if (!readDigits(addressPart, wordStart, addressPart.size(), std::numeric_limits<qint32>::max(), &word))
        return;
    qint32 bit = 0;
    if (point >= 0 && !readDigits(text, point + 1, text.size(), std::numeric_limits<quint16>::max(), &bit))
        return;
    record->wordNo = word;
    record->bitNo = bit;
}

// The entry of the area of banks of that name (upper case), or -1. Only the
// constructor's table has such areas, in its order: addArea adds none.
int bankedAreaNamed(const QString &name)
{
    const int count = int(sizeof memoryAreas / sizeof memoryAreas[0]);
    for (int i = 0; i < count; ++i) {
        if (memoryAreas[i].highestBank != noBank && name == QLatin1String(memoryAreas[i].name))
            return i;
    }
    return -1;
}

// The banked form, E2_100: the name of an area of banks, the bank in one or
// two hex digits, the mark, then the word and bit as in every address. Two
// digits are tried first, so that EC_1 is bank C of E. Returns the area's
// entry when the address part has that form up to the mark, and then fills
// the record; -1, and the record untouched, when it has not. mark: where
// the address part has its first bank mark.
int parseBanked(const QString &text, int point, int mark, UserDefinedFieldsHandler::memoryAddress *record)
{
    const QString &addressPart = record->addressPart;
    for (int digits = maxBankDigits; mark > 0 && digits >= 1; --digits) {
        const int nameEnd = mark - digits;
        if (nameEnd < 1)
            continue;
        int bank = 0;
        for (int at = nameEnd; at < mark && bank >= 0; ++at)
            bank = hexValue(addressPart.at(at)) < 0 ? -1 : bank * 16 + hexValue(addressPart.at(at));
        int unused = -1;
        const QString name = upperAreaName(QStringView(addressPart).left(nameEnd), nullptr, &unused);
        const int area = bank < 0 ? -1 : bankedAreaNamed(name);
        if (area < 0)
            continue;
        record->area = name;
        record->bankNo = bank;
        record->wordNo = -1;
        record->bitNo = 0;
        readWordAndBit(text, mark + 1, point, record);
        return area;
    }
    return -1;
}

// An address is an area name, the word's digits and, after a point, the
// bit's digits, or the banked form (parseBanked); anything else (a sign, a
// blank, a second point, letters after the word) leaves the word at -1,
// which no check passes. Fills the record; with the table's names, returns
// the entry of the area the text names (-1 for none).
int parseAddress(const QString &text, UserDefinedFieldsHandler::memoryAddress *record, const QStringList *names)
{
    const int point = text.indexOf(QLatin1Char('.'));
    record->addressPart = point < 0 ? text : text.left(point);
    record->area = QString();
    record->wordNo = -1;
    record->bitNo = 0;
    record->bankNo = noBank;
    if (hasLoneSurrogate(text))
        return -1;
    const QString &addressPart = record->addressPart;
    const int size = addressPart.size();

    int wordStart = 0;
    while (wordStart < size && !isDigit(addressPart.at(wordStart)))
        ++wordStart;
    int area = -1;
    record->area = upperAreaName(QStringView(addressPart).left(wordStart), names, &area);
    if (wordStart > 0)
        readWordAndBit(text, wordStart, point, record);
    if (area >= 0 && record->wordNo >= 0)
        return area;
    // Few addresses have a bank, and every item's address comes this way:
    // the banked form is tried only where the plain one does not do.
    const int mark = addressPart.indexOf(bankMark);
    const int banked = mark > 0 ? parseBanked(text, point, mark, record) : -1;
    if (banked >= 0)
        return names ? banked : -1;
    return area;
}

// The canonical text: the designator, for an area of banks the bank in two
// upper-case hex digits and the mark, and the word, 0 to 9999, in four digits.
QString canonicalAddress(const QString &designator, int bankNo, int wordNo)
{
    const int size = designator.size();
    const int bankChars = bankNo == noBank ? 0 : maxBankDigits + 1;
    QString text(size + bankChars + canonicalWordDigits, Qt::Uninitialized);
    QChar *to = std::copy(designator.constData(), designator.constData() + size, text.data());
    if (bankChars > 0) {
        *to++ = QLatin1Char("0123456789ABCDEF"[bankNo >> 4 & 0xF]);
        *to++ = QLatin1Char("0123456789ABCDEF"[bankNo & 0xF]);
        *to++ = bankMark;
    }
    to[0] = QLatin1Char(char('0' + wordNo / 1000));
    to[1] = QLatin1Char(char('0' + wordNo / 100 % 10));
    to[2] = QLatin1Char(char('0' + wordNo / 10 % 10));
    to[3] = QLatin1Char(char('0' + wordNo % 10));
    return text;
}

// An optional sign, digits with at most one point and a digit last, then
// optionally an exponent: "e" or "E", an optional sign and digits. The
// exponent lets a value be written back as the driver shows it ("1e-06").
bool isRealText(const QChar *chars, int size)
{
    const auto isSign = [](QChar c) { return c == QLatin1Char('-') || c == QLatin1Char('+'); };
    const auto isExponent = [](QChar c) { return c == QLatin1Char('e') || c == QLatin1Char('E'); };
    int at = size > 0 && isSign(chars[0]) ? 1 : 0;
    int mantissaEnd = at;
    while (mantissaEnd < size && !isExponent(chars[mantissaEnd]))
        ++mantissaEnd;
    if (mantissaEnd == at || !isDigit(chars[mantissaEnd - 1]))
        return false;
    int points = 0;
    for (; at < mantissaEnd; ++at) {
        points += chars[at] == QLatin1Char('.') ? 1 : 0;
        if (!isDigit(chars[at]) && chars[at] != QLatin1Char('.'))
            return false;
    }
    if (points > 1)
        return false;
    if (mantissaEnd == size)
        return true;
    at = mantissaEnd + 1;
    if (at < size && isSign(chars[at]))
        ++at;
    if (at == size)
        return false;
    for (; at < size; ++at) {
        if (!isDigit(chars[at]))
            return false;
    }
    return true;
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
    for (int i = signEnd; i < size && digitsAfterSign; ++i)
        digitsAfterSign = isDigit(chars[i]);

    value->isBoolean = size == 1 && (first == '0' || first == '1');
    value->isUnsigned = digitsOnly;
    value->isSigned = digitsAfterSign;
    value->isReal = isRealText(chars, size);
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

UserDefinedFieldsHandler::memoryAddress::memoryAddress() : wordNo(-1), bitNo(0), bankNo(noBank)
{
}

void UserDefinedFieldsHandler::memoryAddress::init(QString *text)
{
    parseAddress(*text, this, nullptr);
}

UserDefinedFieldsHandler::UserDefinedFieldsHandler()
{
    const int count = int(sizeof memoryAreas / sizeof memoryAreas[0]);
    areaNames.reserve(count);
    areaDesignators.reserve(count);
    areaHeaders.reserve(count);
    areaHighestBanks.reserve(count);
    for (const AreaEntry &entry : memoryAreas) {
        areaDesignators.append(QLatin1String(entry.designator));
        areaNames.append(QLatin1String(entry.name));
        areaHeaders.append(QLatin1String(entry.header));
        areaHighestBanks.append(entry.highestBank);
    }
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
    if (areaNamed(areaNames, upperName) >= 0)
        return AreaAlreadyStored;
    const QString upperDesignator = designator.toUpper();
    // One designator, one PLC area: a further name for it is read as the
    // others are.
    const int known = areaDesignators.indexOf(upperDesignator);
    const QString header = known >= 0 && known < areaHeaders.size() ? areaHeaders.at(known) : upperDesignator;
    areaDesignators.append(upperDesignator);
    areaNames.append(upperName);
    areaHeaders.append(header);
    areaHighestBanks.append(noBank);
    return Ok;
}

int UserDefinedFieldsHandler::formOf(const memoryAddress &parsed, int area) const
{
    if (parsed.wordNo < 0 || parsed.wordNo > maxWordNo || area < 0 || area >= areaDesignators.size())
        return 0;
    const QString &designator = areaDesignators.at(area);
    // An area of banks is reached bank by bank: each of its addresses names
    // one, and no other address does.
    const int highestBank = highestBankOf(area);
    if ((highestBank == noBank) != (parsed.bankNo == noBank) || parsed.bankNo > highestBank)
        return 0;

    // A designator is one character, or the few of its upper case. One that
    // is a digit would read as part of the word, and half a surrogate pair
    // is no character: neither heads an address.
    if (isDigit(designator.at(0)) || hasLoneSurrogate(designator))
        return 0;
    return parsed.bitNo <= maxBitNo ? 1 : 2;
}

QString UserDefinedFieldsHandler::canonicalOf(const memoryAddress &parsed, int area) const
{
    return canonicalAddress(areaDesignators.at(area), parsed.bankNo, parsed.wordNo);
}

int UserDefinedFieldsHandler::checkAddressFormat(QString *addressText)
{
    const int area = parseAddress(*addressText, &address, &areaNames);
    const int form = formOf(address, area);
    if (form != 0)
        *addressText = canonicalOf(address, area);
    return form;
}

int UserDefinedFieldsHandler::areaOfCanonical(const QString &canonical) const
{
    const int wordAt = canonical.size() - canonicalWordDigits;
    const bool banked = wordAt > 0 && canonical.at(wordAt - 1) == bankMark;
    const int designatorSize = banked ? wordAt - 1 - maxBankDigits : wordAt;
    if (designatorSize < 1)
        return -1;
    for (int i = wordAt; i < canonical.size(); ++i) {
        if (!isDigit(canonical.at(i)))
            return -1;
    }
    for (int i = designatorSize; banked && i < designatorSize + maxBankDigits; ++i) {
        const QChar c = canonical.at(i);
        if (hexValue(c) < 0 || (c >= QLatin1Char('a') && c <= QLatin1Char('f')))
            return -1;
    }
    const QStringView designator = QStringView(canonical).left(designatorSize);
    for (int i = 0; i < areaDesignators.size(); ++i) {
        const QString &known = areaDesignators.at(i);
        if (known.size() == designatorSize && known.at(0) == designator.at(0) && designator == known
            && (highestBankOf(i) != noBank) == banked)
            return i;
    }
    return -1;
}

int UserDefinedFieldsHandler::fitsCheck(const dataValue &classes, int dataType)
{
    switch (dataTypeInfo(dataType).check) {
    case ValueCheck::Boolean:
        return classes.isBoolean;
    case ValueCheck::Unsigned:
        return classes.isUnsigned;
    case ValueCheck::Signed:
        return classes.isSigned;
    case ValueCheck::Real:
        return classes.isReal;
    case ValueCheck::Hex:
        return classes.isHex;
    case ValueCheck::Text:
        return classes.isText;
    case ValueCheck::Never:
        break;
    }
    return 0;
}

int UserDefinedFieldsHandler::checkDataType(QString valueText, int dataType)
{
    value.init(std::move(valueText));
    return fitsCheck(value, dataType);
}

int UserDefinedFieldsHandler::judge(const QString &addressText, const QString &valueText, int dataType,
                                    int expected, memoryAddress *parsed, dataValue *classes, int *form,
                                    int *area, PlcItem *item) const
{
    // The address is judged first, whatever the value gives.
    *area = parseAddress(addressText, parsed, &areaNames);
    *form = formOf(*parsed, *area);
    const int words = itemWords(dataType, valueText);
    classes->init(valueText);
    if (fitsCheck(*classes, dataType) != expected)
        return DataInvalid;
    // A bit item names one of the sixteen bits of its word.
    if (*form == 0 || (dataType == Bool && *form == 2) || !endsInArea(parsed->wordNo, words))
        return AddressInvalid;
    if (!item)
        return Ok;
    item->area = *area;
    item->designator = areaDesignators.at(*area);
    // An area added to the names alone is read by its designator.
    item->header = *area < areaHeaders.size() ? areaHeaders.at(*area) : item->designator;
    item->bank = parsed->bankNo;
    item->word = parsed->wordNo;
    item->bit = parsed->bitNo;
    item->dataType = dataType;
    item->words = words;
    return Ok;
}

int UserDefinedFieldsHandler::validateAddressAndData(QString *addressText, QString valueText, int dataType,
                                                     int expected)
{
    int form = 0;
    int area = -1;
    const int result = judge(*addressText, valueText, dataType, expected, &address, &value, &form, &area, nullptr);
    if (form != 0)
        *addressText = canonicalOf(address, area);
    return result;
}

int UserDefinedFieldsHandler::describeItem(const QString &addressText, const QString &valueText, int dataType,
                                           int expected, PlcItem *item) const
{
    memoryAddress parsed;
    dataValue classes;
    int form = 0;
    int area = -1;
    return judge(addressText, valueText, dataType, expected, &parsed, &classes, &form, &area, item);
}
