#include "protocol/hostlinkmanager.h"

#include "addressing/datatypes.h"
#include "addressing/realnumber.h"
#include "addressing/stateitems.h"
#include "systemerror/systemerror.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace {

const int readKind = CommandHandler::readKind;
const int wordDigits = CommandHandler::wordDigits;
const int highestBit = 15;

// The unit field of a frame holds two decimal digits.
const int lowestUnit = 0;
const int highestUnit = 99;

// The longest frame a PLC takes, "@" through "*"; the carriage return
// after it does not count.
const int longestFrame = 131;
const char systemErrorPrefix[] = "System: ";
const char plcErrorPrefix[] = " PLC: ";

bool isUnitValid(int unit)
{
    return unit >= lowestUnit && unit <= highestUnit;
}

bool fitsOneFrame(int frameChars)
{
    return frameChars - 1 <= longestFrame;
}

// Upper-case hex, zero-filled on the left to at least the given digits, in
// one buffer: every write item renders its words so.
QByteArray hexDigits(quint64 number, int digits)
{
    char reversed[16];
    int count = 0;
    do {
        reversed[count++] = CommandHandler::hexDigit(int(number & 0xF));
        number >>= 4;
    } while (number != 0);
    QByteArray text(count < digits ? digits : count, '0');
    char *to = text.data() + text.size() - count;
    while (count > 0)
        *to++ = reversed[--count];
    return text;
}

template <typename Float, typename Bits>
quint64 bitPattern(Float value)
{
    static_assert(sizeof(Float) == sizeof(Bits), "pattern and value differ in size");
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// Two digits per character, the last character first, so that after the
// codec's word reversal the first character sits in the low byte of the
// first word. A character outside Latin-1 cannot be sent as the user typed it.
int packAscii(const QString &text, QByteArray *words)
{
    QByteArray bytes;
    bytes.reserve(text.size() + 1);
    if (text.size() % 2 != 0)
        bytes.append('\0');
    int result = Ok;
    for (int i = text.size() - 1; i >= 0; --i) {
        const ushort code = text.at(i).unicode();
        if (code > 0xFF)
            result = DataInvalid;
        bytes.append(static_cast<char>(code <= 0xFF ? code : 0));
    }
    *words = bytes.toHex().toUpper().rightJustified(wordDigits, '0');
    return result;
}

// An integer as the value check lets it through: a sign where the type
// has one, digits, and at most one final line feed; BCD digits read in base
// 16, one nibble each. *pattern is the number's two's-complement pattern.
// False for any other text and for a number outside lowest to highest.
bool readInteger(const QString &text, unsigned base, qint64 lowest, quint64 highest, quint64 *pattern)
{
    const QChar *c = text.constData();
    const QChar *end = c + text.size();
    if (c != end && end[-1] == QLatin1Char('\n'))
        --end;
    const bool negative = lowest < 0 && c != end && *c == QLatin1Char('-');
    if (lowest < 0 && c != end && (*c == QLatin1Char('-') || *c == QLatin1Char('+')))
        ++c;
    if (c == end)
        return false;
    const quint64 limit = negative ? 0 - quint64(lowest) : highest;
    quint64 magnitude = 0;
    for (; c != end; ++c) {
        const unsigned digit = c->unicode() - '0';
        if (digit > 9 || magnitude > (limit - digit) / base)
            return false;
        magnitude = magnitude * base + digit;
    }
    *pattern = negative ? 0 - magnitude : magnitude;
    return true;
}

// The value as one number, most significant word first; TypeSizeExceeded
// when the text cannot be held by its type, so that nothing but the user's
// own value is ever written. A type without an encoding gives DataInvalid.
int encodeValue(const QString &text, int dataType, QByteArray *words)
{
    bool ok = false;
    quint64 number = 0;
    switch (dataType) {
    case Int16: ok = readInteger(text, 10, INT16_MIN, INT16_MAX, &number); number = quint16(number); break;
    case Int32: ok = readInteger(text, 10, INT32_MIN, INT32_MAX, &number); number = quint32(number); break;
    case Int64: ok = readInteger(text, 10, INT64_MIN, INT64_MAX, &number); break;
    case UInt16:
    case Word: ok = readInteger(text, 10, 0, UINT16_MAX, &number); break;
    case UInt32:
    case DoubleWord: ok = readInteger(text, 10, 0, UINT32_MAX, &number); break;
    case UInt64:
    case QuadWord: ok = readInteger(text, 10, 0, UINT64_MAX, &number); break;
    case Bcd16: ok = readInteger(text, 16, 0, UINT16_MAX, &number); break;
    case Bcd32: ok = readInteger(text, 16, 0, UINT32_MAX, &number); break;
    case Bcd64: ok = readInteger(text, 16, 0, UINT64_MAX, &number); break;
    case Real: {
        // Read as a double, then to the nearest float: a text that rounds to
        // the largest float is that float, not an overflow.
        float nearest = 0;
        const double value = text.toDouble(&ok);
        ok = ok && nearestFloat(value, &nearest);
        number = bitPattern<float, quint32>(nearest);
        break;
    }
    case LongReal: number = bitPattern<double, quint64>(text.toDouble(&ok)); break;
    case String16: number = text.toUShort(&ok, 2); break;
    case Ascii: return packAscii(text, words);
    default: words->clear(); return DataInvalid;
    }
    *words = hexDigits(number, dataTypeInfo(dataType).words * wordDigits);
    return ok ? Ok : TypeSizeExceeded;
}

// A read of no words is no read a PLC knows: a type without a size is
// refused, as writes refuse it.
int readJudgement(int validated, int unit, int dataType)
{
    if (dataTypeInfo(dataType).words == 0)
        return DataInvalid;
    return validated == Ok && !isUnitValid(unit) ? AddressInvalid : validated;
}

// A value that cannot be encoded is judged with the value check, before
// the address; a value that does not fit its type only once all else passed.
int writeJudgement(int validated, int encoding, int unit)
{
    if (encoding == DataInvalid)
        return DataInvalid;
    if (validated == Ok && !isUnitValid(unit))
        return AddressInvalid;
    return validated == Ok ? encoding : validated;
}

bool isBitValue(int value)
{
    return value == 0 || value == 1;
}

int bitJudgement(int validated, int bitNo, int unit)
{
    if (validated != Ok)
        return AddressInvalid;
    return bitNo > highestBit || !isUnitValid(unit) ? AddressInvalid : Ok;
}

// Without the word as the PLC holds it, writing it back would clobber the
// other fifteen bits.
int setBitIn(int bitNo, int bitValue, QByteArray *word)
{
    bool ok = false;
    const quint64 current = word->toULongLong(&ok, 16);
    if (!ok)
        return DataInvalid;
    quint16 bits = static_cast<quint16>(current);
    const quint16 mask = static_cast<quint16>(1u << bitNo);
    bits = bitValue == 1 ? (bits | mask) : (bits & ~mask);
    *word = hexDigits(bits, wordDigits);
    return Ok;
}

// Start, unit, header and end code before the first frame's data.
constexpr int firstFrameDataAt = CommandHandler::headerEnd + CommandHandler::endCodeDigits;

// Whether the first frame of a longer answer, of its full length, opens as
// the answer to command: the start character, the command's unit and
// header, and normal completion.
bool opensAnswerTo(const QByteArray &command, const QByteArray &frame)
{
    const int unitAt = 1;
    const int headerEnd = CommandHandler::headerEnd;
    return frame.at(0) == CommandHandler::startCharacter
        && frame.mid(unitAt, headerEnd - unitAt) == command.mid(unitAt, headerEnd - unitAt)
        && QLatin1String(frame.constData() + headerEnd, CommandHandler::endCodeDigits)
               == CommandHandler::normalCompletion();
}

} // namespace

HostlinkManager::HostlinkManager() = default;

QByteArray HostlinkManager::composeCmd(int unit, QString address, int words, QByteArray *data, int kind)
{
    if (kind == readKind) {
        *data = QByteArray::number(words);
        return readFrame(unit, address, words);
    }
    handler.encodeCommand(unit, wireAddress(address), kind, data, &commandBuffer);
    return commandBuffer;
}

// The frame carries the area's header letter where the canonical text has
// its designator (A0003 is read with RJ), and an EM bank without the mark
// that separates it from the word (E02_0100 is read with RE020100); any other
// text goes as it is.
QString HostlinkManager::wireAddress(const QString &canonical) const
{
    const int area = fieldsHandler.areaOfCanonical(canonical);
    if (area < 0 || area >= fieldsHandler.areaHeaders.size())
        return canonical;
    const QString &header = fieldsHandler.areaHeaders.at(area);
    const QString &designator = fieldsHandler.areaDesignators.at(area);
    const QStringRef word = canonical.rightRef(wordDigits);
    const int noBank = UserDefinedFieldsHandler::noBank;
    if (fieldsHandler.areaHighestBanks.value(area, noBank) != noBank)
        return header + canonical.midRef(designator.size(), CommandHandler::bankDigits) + word;
    if (header == designator)
        return canonical;
    return header + word;
}

QByteArray HostlinkManager::readFrame(int unit, const QString &address, int words)
{
    handler.encodeRead(unit, wireAddress(address), words, &commandBuffer);
    return commandBuffer;
}

QByteArray HostlinkManager::writeFrame(int unit, const QString &address, const QByteArray &words)
{
    handler.encodeWrite(unit, wireAddress(address), words, &commandBuffer);
    return commandBuffer;
}

int HostlinkManager::checkRead(int unit, QString *address, int dataType)
{
    return readJudgement(fieldsHandler.validateAddressAndData(address, QString(), dataType, 0), unit, dataType);
}

int HostlinkManager::mkReadCmd(int unit, QString address, QByteArray *command, int dataType)
{
    const int result = checkRead(unit, &address, dataType);
    *command = readFrame(unit, address, dataTypeInfo(dataType).words);
    return result;
}

int HostlinkManager::mkWriteCmd(int unit, QString address, QByteArray *data, int dataType)
{
    const QString value = QString::fromUtf8(*data);
    const int validated = fieldsHandler.validateAddressAndData(&address, value, dataType, 1);
    int result = writeJudgement(validated, encodeValue(value, dataType, data), unit);
    *data = writeFrame(unit, address, *data);
    // A frame longer than the PLC takes would be refused or go unanswered.
    if (result == Ok && !fitsOneFrame(data->size()))
        result = DataInvalid;
    return result;
}

int HostlinkManager::mkWriteBitCmd(int unit, QString address, QByteArray *data, int bitValue)
{
    const int result = setBit(unit, &address, data, bitValue);
    if (result != Ok)
        return result;
    *data = writeFrame(unit, address, *data);
    return Ok;
}

int HostlinkManager::setBit(int unit, QString *address, QByteArray *word, int bitValue)
{
    if (!isBitValue(bitValue))
        return InvalidBoolean;
    const int validated = fieldsHandler.validateAddressAndData(address, QString::number(bitValue), Bool, 1);
    const int result = bitJudgement(validated, fieldsHandler.address.bitNo, unit);
    return result == Ok ? setBitIn(fieldsHandler.address.bitNo, bitValue, word) : result;
}

int HostlinkManager::describeRead(int unit, const QString &address, int dataType, PlcItem *item) const
{
    if (describeState(address, dataType, item))
        return readJudgement(Ok, unit, dataType);
    return readJudgement(fieldsHandler.describeItem(address, QString(), dataType, 0, item), unit, dataType);
}

bool HostlinkManager::describeState(const QString &address, int dataType, PlcItem *item)
{
    const ItemKind kind = StateItems::kindOf(address);
    if (kind == ItemKind::Words)
        return false;
    *item = PlcItem();
    item->kind = kind;
    item->dataType = dataType;
    return true;
}

int HostlinkManager::describeWrite(int unit, const QString &address, const QString &value, int dataType,
                                   PlcItem *item, const ValueOrder &order) const
{
    if (describeState(address, dataType, item))
        return AddressInvalid;
    QByteArray words;
    const int validated = fieldsHandler.describeItem(address, value, dataType, 1, item);
    const int result = writeJudgement(validated, encodeValue(value, dataType, &words), unit);
    if (result != Ok)
        return result;
    item->encoded = CommandHandler::carriedWords(order.arranged(words, dataType));
    return fitsOneFrame(CommandHandler::areaWriteChars(item->header, item->bank, item->encoded.size())) ? Ok
                                                                                                      : DataInvalid;
}

int HostlinkManager::describeBit(int unit, const QString &address, int bitValue, PlcItem *item) const
{
    if (describeState(address, Bool, item))
        return AddressInvalid;
    if (!isBitValue(bitValue))
        return InvalidBoolean;
    const int validated = fieldsHandler.describeItem(address, QString::number(bitValue), Bool, 1, item);
    return bitJudgement(validated, item->bit, unit);
}

QByteArray HostlinkManager::readCommand(int unit, const PlcItem &item) const
{
    QByteArray frame;
    handler.encodeAreaRead(unit, item.header, item.bank, item.word, item.words, &frame);
    return frame;
}

QByteArray HostlinkManager::writeCommand(int unit, const PlcItem &item, const QByteArray &words) const
{
    QByteArray frame;
    handler.encodeAreaWrite(unit, item.header, item.bank, item.word, words, &frame);
    return frame;
}

int HostlinkManager::setBitOf(const PlcItem &item, int bitValue, QByteArray *word)
{
    return setBitIn(item.bit, bitValue, word);
}

int HostlinkManager::rangeCheck(QString value, unsigned long long number)
{
    if (number != 0)
        return Ok;
    for (const QChar c : value) {
        if (c != QLatin1Char('0'))
            return TypeSizeExceeded;
    }
    return Ok;
}

int HostlinkManager::getBitNoFromAddress(QString address)
{
    fieldsHandler.checkAddressFormat(&address);
    return fieldsHandler.address.bitNo;
}

QString HostlinkManager::intAddfromBitAdd(QString address)
{
    if (fieldsHandler.checkAddressFormat(&address) == 1)
        return address;
    return QString();
}

QString HostlinkManager::getDatatype(QString dataType) const
{
    return formatter.dataTypesToString(static_cast<DataTypes>(dataTypeCode(dataType)));
}

void HostlinkManager::addAddress(QString name, QString designator)
{
    fieldsHandler.addArea(name, designator);
}

QString HostlinkManager::getDataFromRespone(QByteArray *answer)
{
    QString endCode;
    // A frame that fails its own check is reported as the PLC reports an FCS
    // error, so the cycles have one path for both.
    if (handler.decodeResponse(answer, &endCode) != Ok)
        return CommandHandler::fcsError();
    return endCode;
}

HostlinkManager::AnswerKind HostlinkManager::takeAnswer(const QByteArray &command, QByteArray *frame,
                                                      QString *endCode)
{
    return takeAnswer(command, *frame, frame, endCode);
}

HostlinkManager::AnswerKind HostlinkManager::takeAnswer(const QByteArray &command, const QByteArray &frame,
                                                      QByteArray *data, QString *endCode)
{
    QByteArray words;
    QString code;
    if (handler.decodeResponse(frame, &words, &code) != Ok) {
        *endCode = CommandHandler::fcsError();
        return AnswerKind::Damaged;
    }
    if (!handler.answersCommand(command, frame))
        return AnswerKind::NotTheAnswer;
    // frame may be *data: it is replaced last.
    *endCode = std::move(code);
    *data = std::move(words);
    return AnswerKind::Answer;
}

int HostlinkManager::frameChars(int words, bool first, bool last)
{
    // The FCS, then the terminator or the delimiter, after every frame's data.
    const int head = first ? firstFrameDataAt : 0;
    return head + words * wordDigits + CommandHandler::fcsDigits
        + (last ? CommandHandler::terminatorChars : CommandHandler::delimiterChars);
}

HostlinkManager::AnswerKind HostlinkManager::takeFrame(const QByteArray &command, const QByteArray &frame,
                                                       int words, bool first, bool last, QByteArray *data)
{
    const int end = last ? CommandHandler::terminatorChars : CommandHandler::delimiterChars;
    const int fcsAt = frame.size() - end - CommandHandler::fcsDigits;
    if (fcsAt < 0 || !frame.endsWith(last ? CommandHandler::terminator : CommandHandler::delimiter)
        || (!last && frame.endsWith(CommandHandler::terminator)))
        return AnswerKind::NotTheAnswer;
    if (frame.mid(fcsAt, CommandHandler::fcsDigits) != handler.hexFcsOf(frame.left(fcsAt)))
        return AnswerKind::Damaged;
    const int dataAt = first ? firstFrameDataAt : 0;
    if (frame.size() != frameChars(words, first, last))
        return AnswerKind::NotTheAnswer;
    if (first && !opensAnswerTo(command, frame))
        return AnswerKind::NotTheAnswer;
    const QByteArray carried = frame.mid(dataAt, fcsAt - dataAt);
    for (const char c : carried) {
        const bool hex = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return AnswerKind::NotTheAnswer;
    }
    *data = carried;
    return AnswerKind::Answer;
}

QByteArray HostlinkManager::reversedWords(const QByteArray &words)
{
    return ValueOrder::reversedWords(words);
}

QString HostlinkManager::formatResponse(QByteArray data, QString dataType, QString address)
{
    const int code = dataTypeCode(dataType);
    return valueText(data, code, code == Bool ? getBitNoFromAddress(address) : 0);
}

QString HostlinkManager::valueOf(const PlcItem &item, const QByteArray &data, int offset,
                                 const ValueOrder &order) const
{
    // The data reads as one number, the word of the highest address first,
    // so an item's words are one run of digits counted from the right end;
    // they are ordered as the item's own, apart from their neighbours'.
    const int digits = dataTypeInfo(item.dataType).words * wordDigits;
    const int from = data.size() - offset * wordDigits - digits;
    return valueText(order.arranged(data.mid(from, digits), item.dataType), item.dataType, item.bit);
}

// The number as a write of it would encode it, rendered as a read renders
// those words, so that a number shows as the type shows memory.
int HostlinkManager::numberText(quint64 number, int dataType, QString *text) const
{
    // The widest whole numbers that real and lreal hold exactly: beyond
    // them a number would show as a neighbour.
    const quint64 exactInReal = quint64(1) << 24;
    const quint64 exactInLongReal = quint64(1) << 53;
    if (dataTypeInfo(dataType).words == 0 || dataType == NotRead || dataType == Ascii)
        return DataInvalid;
    if ((dataType == Bool && number > 1) || (dataType == Real && number > exactInReal) ||
        (dataType == LongReal && number > exactInLongReal))
        return TypeSizeExceeded;
    if (dataType == Bool) {
        *text = QString::number(number);
        return Ok;
    }
    QByteArray words;
    const int encoded = encodeValue(QString::number(number, dataType == String16 ? 2 : 10), dataType, &words);
    if (encoded != Ok)
        return encoded;
    *text = valueText(words, dataType, 0);
    return Ok;
}

QString HostlinkManager::valueText(const QByteArray &words, int dataType, int bitNo) const
{
    if (dataType != Bool)
        return formatter.valueText(words, dataType);
    QByteArray bit = words;
    formatter.formatBit(&bit, bitNo);
    return QString::fromUtf8(bit);
}

QString HostlinkManager::errorToString(int code)
{
    return QLatin1String(systemErrorPrefix) + codes.getSystemError(code);
}

QString HostlinkManager::errorToString(QString endCode)
{
    return QLatin1String(plcErrorPrefix) + codes.getPlcError(endCode);
}
