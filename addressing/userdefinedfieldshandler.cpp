#include "addressing/userdefinedfieldshandler.h"

#include "addressing/datatypes.h"
#include "systemerror/systemerror.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <utility>

// Every pattern here is a function-local static, compiled once: each item of
// every read and write cycle goes through these checks.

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

bool matches(const QRegularExpression &re, const QString &text)
{
    return re.match(text).hasMatch();
}

// The patterns' "\d": an ASCII digit only, whatever Unicode says.
bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A text the patterns would see as one character per code unit. A
// surrogate, paired or not, is left to the patterns themselves.
bool withoutSurrogates(const QString &text)
{
    for (const QChar c : text) {
        if (c.isSurrogate())
            return false;
    }
    return true;
}

// A run of digits too long for qint32 must still fail the range check, so
// it saturates instead of reading as 0.
qint32 wordNumber(const QString &addressPart)
{
    static const QRegularExpression wordRun(QStringLiteral("\\d+"));
    const QRegularExpressionMatch run = wordRun.match(addressPart);
    if (!run.hasMatch())
        return 0;
    bool ok = false;
    const qint32 number = run.capturedRef(0).toInt(&ok);
    return ok ? number : std::numeric_limits<qint32>::max();
}

// As QString(chars, size).toUpper(), in one allocation for ASCII, whose
// upper case is A to Z alone.
QString upperCase(const QChar *chars, int size)
{
    QString text(size, Qt::Uninitialized);
    QChar *to = text.data();
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        if (c >= 0x80)
            return QString(chars, size).toUpper();
        to[i] = QChar(c >= 'a' && c <= 'z' ? ushort(c - ('a' - 'A')) : c);
    }
    return text;
}

// The first runs of non-digits and of digits, as the patterns "(\D)+" and
// "\d+" find them, in one pass over a text without surrogates: every item of
// every call has its address parsed, and a match costs more than the scan.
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
    *area = at > areaStart ? upperCase(chars + areaStart, at - areaStart) : QString();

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

// The first name equal to the area, as QStringList::indexOf finds it, with
// the length and the first character compared inline: for all but one or
// two of the names, that settles it.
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

// The canonical text: the designator and the word in four digits, as
// "%1".arg(wordNo, 4, 10, '0') gives it for the words 0 to 9999.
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

// The six value patterns judged by hand for a text of printable ASCII, which
// every value a user types in practice is: such a text has no line end for
// "$" to stop before and no character outside ASCII for "\D" to take, so
// each pattern says plainly what it asks. False for any other text, which
// the patterns then judge themselves. The text is not empty.
bool classifyPrintableAscii(const QString &text, UserDefinedFieldsHandler::dataValue *value)
{
    const QChar *const chars = text.constData();
    const int size = text.size();
    bool digitsOnly = true;
    bool hexOnly = true;
    for (int i = 0; i < size; ++i) {
        const ushort c = chars[i].unicode();
        if (c < 0x20 || c > 0x7E)
            return false;
        const bool digit = c >= '0' && c <= '9';
        digitsOnly = digitsOnly && digit;
        hexOnly = hexOnly && (digit || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
    }

    // "[-+]?": a sign may open the signed and the real forms.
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
    // "[0-9]*\.?[0-9]+": digits with at most one point, a digit last.
    value->isReal = realAfterSign && points <= 1;
    value->isHex = hexOnly;
    value->isText = true;
    return true;
}

} // namespace

UserDefinedFieldsHandler::dataValue::dataValue()
    : isBoolean(false), isUnsigned(false), isSigned(false), isReal(false), isHex(false), isText(false)
{
}

void UserDefinedFieldsHandler::dataValue::init(QString valueText)
{
    static const QRegularExpression boolean(QStringLiteral("^[0-1]$"));
    static const QRegularExpression unsignedNumber(QStringLiteral("^[0-9]+$"));
    static const QRegularExpression signedNumber(QStringLiteral("^[-+]?[0-9]+$"));
    static const QRegularExpression real(QStringLiteral("^[-+]?[0-9]*\\.?[0-9]+$"));
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
    static const QRegularExpression anyText(QStringLiteral("^[\\D\\d]+$"));

    text = std::move(valueText);
    // Every pattern needs at least one character, and every read checks the
    // empty text: no pattern can match it.
    if (text.isEmpty()) {
        isBoolean = isUnsigned = isSigned = isReal = isHex = isText = false;
        return;
    }
    if (classifyPrintableAscii(text, this))
        return;
    isBoolean = matches(boolean, text);
    isUnsigned = matches(unsignedNumber, text);
    isSigned = matches(signedNumber, text);
    isReal = matches(real, text);
    isHex = matches(hex, text);
    isText = matches(anyText, text);
}

UserDefinedFieldsHandler::memoryAddress::memoryAddress() : wordNo(-1), bitNo(0)
{
}

void UserDefinedFieldsHandler::memoryAddress::init(QString *text)
{
    static const QRegularExpression areaRun(QStringLiteral("(\\D)+"));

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

    if (withoutSurrogates(addressPart)) {
        scanAddressPart(addressPart, &area, &wordNo);
        return;
    }
    const QRegularExpressionMatch run = areaRun.match(addressPart);
    area = run.hasMatch() ? run.captured(0).toUpper() : QString();
    wordNo = wordNumber(addressPart);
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
    static const QRegularExpression bitForm(QStringLiteral("^\\D+[0-9]+\\.[0-9]+$"));
    static const QRegularExpression wordForm(QStringLiteral("^\\D+[0-9]+$"));

    address.init(addressText);
    if (address.wordNo < 0 || address.wordNo > maxWordNo)
        return 0;
    const int index = indexOfArea(areaNames, address.area);
    if (index < 0)
        return 0;
    const QString &designator = areaDesignators.at(index);

    // For a designator of one ASCII character the patterns' verdict on the
    // candidate below is plain: no match when it is a digit, else the bit
    // form exactly when the bit number is appended.
    if (designator.size() == 1 && designator.at(0).unicode() < 0x80) {
        if (isDigit(designator.at(0)))
            return 0;
        *addressText = canonicalAddress(designator, address.wordNo);
        return address.bitNo <= maxBitNo ? 1 : 2;
    }

    QString candidate = designator + QString::number(address.wordNo);
    if (address.bitNo <= maxBitNo)
        candidate.append(QLatin1Char('.')).append(QString::number(address.bitNo));

    int form = 0;
    if (matches(bitForm, candidate))
        form = 1;
    else if (matches(wordForm, candidate))
        form = 2;
    else
        return 0; // a designator that is itself a digit cannot head an address

    *addressText = designator + QStringLiteral("%1").arg(address.wordNo, 4, 10, QLatin1Char('0'));
    return form;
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
