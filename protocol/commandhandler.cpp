#include "protocol/commandhandler.h"

#include "systemerror/systemerror.h"

#include <QVarLengthArray>

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Field widths of a frame (the class's, by short names), and the word count
// of a read command; an answer is start, unit, header, end code, data, FCS
// and terminator.
constexpr int unitDigits = CommandHandler::unitDigits;
constexpr int wordCountDigits = 4;
constexpr int fcsDigits = CommandHandler::fcsDigits;
constexpr int headerEnd = CommandHandler::headerEnd;
constexpr int endCodeDigits = CommandHandler::endCodeDigits;

// A PLC that does not know a header answers "IC" in place of the header and
// sends no end code; that is the only answer shorter than the fields above.
const char unknownHeader[] = "IC";
const char unknownHeaderEndCode[] = "16";

// The 8-bit code a character contributes to the FCS and to every comparison
// of a field: a byte is its own code; a character, its Latin-1 code, and one
// without a Latin-1 form counts as '?'.
inline int codeAt(const QByteArray &text, int i)
{
    return static_cast<unsigned char>(text.constData()[i]);
}

inline int codeAt(const QString &text, int i)
{
    const ushort c = text.constData()[i].unicode();
    return c <= 0xFF ? c : '?';
}

// Eight bytes at a step, or'd together: a frame is looked at whole anyway.
bool isAscii(const QByteArray &bytes)
{
    const char *text = bytes.constData();
    const int length = bytes.size();
    quint64 all = 0;
    int i = 0;
    for (; i + 8 <= length; i += 8) {
        quint64 eight;
        memcpy(&eight, text + i, sizeof eight);
        all |= eight;
    }
    for (; i < length; ++i)
        all |= static_cast<unsigned char>(text[i]);
    return (all & 0x8080808080808080u) == 0;
}

bool isAscii(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() >= 0x80)
            return false;
    }
    return true;
}

// The characters of a frame's bytes, the one reading that the FCS, the
// fields and the data words all go by: an ASCII frame is its bytes, zero
// bytes and all; any other is read as UTF-8 and ends at its first zero
// byte. The frame rules below are written once, for either reading.
template <typename Rule>
auto withFrameText(const QByteArray &bytes, Rule rule)
{
    if (isAscii(bytes))
        return rule(bytes);
    return rule(QString::fromUtf8(bytes));
}

template <typename Text>
int fcsOf(const Text &text, int length)
{
    int fcs = 0;
    for (int i = 0; i < length; ++i)
        fcs ^= codeAt(text, i);
    return fcs;
}

inline QByteArray toBytes(QByteArray text)
{
    return text;
}

inline QByteArray toBytes(const QString &text)
{
    return text.toUtf8();
}

// The frame's own order puts the word at the beginning address first; the
// rest of the driver reads the data as one number, most significant word
// first. A short group at the right end becomes the first group.
template <typename Char>
void copyReversedWordGroups(Char *to, const Char *from, int length)
{
    for (int end = length; end > 0;) {
        const int start = ((end - 1) / CommandHandler::wordDigits) * CommandHandler::wordDigits;
        to = std::copy(from + start, from + end, to);
        end = start;
    }
}

template <typename Text>
QByteArray reversedWordGroups(const Text &text, int from, int length)
{
    Text out(length, Qt::Uninitialized);
    copyReversedWordGroups(out.data(), text.constData() + from, length);
    return toBytes(out);
}

// A frame is put together from a dozen short pieces: they go into a buffer
// on the stack, which holds any frame a PLC takes, and the frame's bytes are
// made from it in one allocation.
using FrameBytes = QVarLengthArray<char, 160>;

QByteArray toFrame(const FrameBytes &out)
{
    return QByteArray(out.constData(), out.size());
}

// Room for n more bytes at the end of out, made in one step.
char *appendRoom(FrameBytes &out, int n)
{
    const int at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

void appendReversedWordGroups(FrameBytes &out, const QByteArray &text, int from, int length)
{
    copyReversedWordGroups(appendRoom(out, length), text.constData() + from, length);
}

// Decimal, zero-filled on the left to the width; the sign of a negative
// number comes first and counts in the width. Unit numbers and word counts
// are never negative in practice, but a refused command is still built.
void appendPadded(FrameBytes &out, int number, int width)
{
    const bool negative = number < 0;
    quint32 magnitude = negative ? 0u - quint32(number) : quint32(number);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    const int size = count + (negative ? 1 : 0);
    char *to = appendRoom(out, size < width ? width : size);
    if (negative)
        *to++ = '-';
    for (int i = size; i < width; ++i)
        *to++ = '0';
    while (count > 0)
        *to++ = digits[--count];
}

void appendBytes(FrameBytes &out, const QByteArray &bytes)
{
    out.append(bytes.constData(), bytes.size());
}

// A text's characters as frame bytes: an ASCII text byte for byte, any
// other as UTF-8.
void appendText(FrameBytes &out, const QString &text)
{
    if (!isAscii(text)) {
        appendBytes(out, text.toUtf8());
        return;
    }
    char *to = appendRoom(out, text.size());
    for (const QChar c : text)
        *to++ = static_cast<char>(c.unicode());
}

// Data words go out in upper case, word at the beginning address first.
void appendData(FrameBytes &out, const QByteArray &data)
{
    if (!isAscii(data)) {
        const QString upper = QString::fromUtf8(data).toUpper();
        appendBytes(out, reversedWordGroups(upper, 0, upper.size()));
        return;
    }
    const int at = out.size();
    appendReversedWordGroups(out, data, 0, data.size());
    char *c = out.data() + at;
    for (char *end = out.data() + out.size(); c != end; ++c) {
        if (*c >= 'a' && *c <= 'z')
            *c = static_cast<char>(*c - 'a' + 'A');
    }
}

void putFcs(char *to, int fcs)
{
    to[0] = CommandHandler::hexDigit(fcs >> 4);
    to[1] = CommandHandler::hexDigit(fcs);
}

template <typename Text>
QByteArray fcsText(const Text &text)
{
    QByteArray digits(fcsDigits, Qt::Uninitialized);
    putFcs(digits.data(), fcsOf(text, text.size()));
    return digits;
}

// One pass over the bytes serves an ASCII frame, as nearly every frame is:
// its FCS is that of its bytes.
int frameFcs(const char *bytes, int size)
{
    int fcs = 0;
    int high = 0;
    for (int i = 0; i < size; ++i) {
        fcs ^= static_cast<unsigned char>(bytes[i]);
        high |= static_cast<unsigned char>(bytes[i]);
    }
    if (high < 0x80)
        return fcs;
    return withFrameText(QByteArray::fromRawData(bytes, size),
                         [](const auto &text) { return fcsOf(text, text.size()); });
}

// The FCS over everything so far, then the terminator.
void seal(FrameBytes &out)
{
    const int fcs = frameFcs(out.constData(), out.size());
    char *to = appendRoom(out, fcsDigits + CommandHandler::terminatorChars);
    putFcs(to, fcs);
    std::memcpy(to + fcsDigits, CommandHandler::terminator, CommandHandler::terminatorChars);
}

template <typename Text>
bool endsWithTerminator(const Text &frame)
{
    const int offset = frame.size() - CommandHandler::terminatorChars;
    if (offset < 0)
        return false;
    for (int i = 0; i < CommandHandler::terminatorChars; ++i) {
        if (codeAt(frame, offset + i) != CommandHandler::terminator[i])
            return false;
    }
    return true;
}

template <typename Text>
bool hasUnknownHeader(const Text &frame)
{
    return codeAt(frame, headerEnd - 2) == unknownHeader[0] && codeAt(frame, headerEnd - 1) == unknownHeader[1];
}

// The received FCS must be the two upper-case digits exactly: a PLC never
// writes lower case, so a lower-case FCS means a damaged frame.
template <typename Text>
bool fcsMatches(const Text &frame, int fcsAt)
{
    const int fcs = fcsOf(frame, fcsAt);
    return codeAt(frame, fcsAt) == CommandHandler::hexDigit(fcs >> 4)
        && codeAt(frame, fcsAt + 1) == CommandHandler::hexDigit(fcs);
}

// The message of a status answer, after its four status digits, is the
// PLC's free text and may hold any character, the start character too.
const char statusHeader[] = "MS";
const int statusDigits = 4;

template <typename Text>
int freeTextAt(const Text &frame)
{
    const int messageAt = headerEnd + endCodeDigits + statusDigits;
    if (frame.size() > messageAt && codeAt(frame, 3) == statusHeader[0] && codeAt(frame, 4) == statusHeader[1])
        return messageAt;
    return frame.size();
}

// Line noise before the start character can cancel out of the FCS and then
// shift every field by its length, turning an error answer into "00" or data
// into a different value. No field of an answer but a status message holds
// the start character, so a frame is trusted only when its one start
// character opens it.
template <typename Text>
bool opensWithOnlyStart(const Text &frame)
{
    if (frame.size() == 0 || codeAt(frame, 0) != CommandHandler::startCharacter)
        return false;
    // Counted rather than searched for, as isAscii looks.
    int others = 0;
    const int freeAt = freeTextAt(frame);
    for (int i = 1; i < freeAt; ++i)
        others += codeAt(frame, i) == CommandHandler::startCharacter;
    return others == 0;
}

// Nearly every answer ends in normal completion: that one text is shared,
// not made anew.
QString endCodeAt(const QByteArray &frame, int at)
{
    const QString normal = CommandHandler::normalCompletion();
    const char *code = frame.constData() + at;
    if (normal.at(0).unicode() == uchar(code[0]) && normal.at(1).unicode() == uchar(code[1]))
        return normal;
    return QString::fromLatin1(code, endCodeDigits);
}

QString endCodeAt(const QString &frame, int at)
{
    return frame.mid(at, endCodeDigits);
}

// A frame that is not terminated, or too short for the fields it must
// carry, is handled like a frame with a wrong FCS: it cannot be trusted.
// text is bytes read as frameText reads them.
template <typename Text>
int decodeFrame(const Text &text, const QByteArray &bytes, QString *endCode, QByteArray *data)
{
    const int fcsAt = text.size() - CommandHandler::terminatorChars - fcsDigits;
    if (fcsAt < headerEnd || !endsWithTerminator(text) || !opensWithOnlyStart(text) || !fcsMatches(text, fcsAt))
        return ChecksumInvalid;
    if (fcsAt == headerEnd && hasUnknownHeader(text)) {
        *endCode = QString::fromLatin1(unknownHeaderEndCode);
        *data = bytes;
        return Ok;
    }
    const int dataAt = headerEnd + endCodeDigits;
    if (fcsAt < dataAt)
        return ChecksumInvalid;
    *endCode = endCodeAt(text, headerEnd);
    // The frame may be *data itself: nothing is read of it after this.
    *data = reversedWordGroups(text, dataAt, fcsAt - dataAt);
    return Ok;
}

// Where the first start character at or after from is, or -1; with
// memchr, which QByteArray's own search does not use.
int startCharacterFrom(const QByteArray &bytes, int from)
{
    const char *begin = bytes.constData();
    const void *at = memchr(begin + from, CommandHandler::startCharacter, size_t(bytes.size() - from));
    return at != nullptr ? int(static_cast<const char *>(at) - begin) : -1;
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool allHex(const QByteArray &text, int from, int length)
{
    for (int i = from; i < from + length; ++i) {
        if (!isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

// The direction letter of each kind of command, by kind, as frames carry it.
constexpr char directionLetters[] = "RW";
constexpr int kinds = int(sizeof directionLetters) - 1;

} // namespace

char CommandHandler::hexDigit(int nibble)
{
    return "0123456789ABCDEF"[nibble & 0xF];
}

QString CommandHandler::normalCompletion()
{
    return QStringLiteral("00");
}

QString CommandHandler::fcsError()
{
    return QStringLiteral("13");
}

// Character by character: Qt's comparison of two texts costs more than
// the two characters do.
bool CommandHandler::isFcsError(const QString &endCode)
{
    const QString code = fcsError();
    return endCode.size() == code.size() && std::equal(code.cbegin(), code.cend(), endCode.cbegin());
}

bool CommandHandler::isUnknownHeaderAnswer(const QByteArray &frame)
{
    return frame.size() >= headerEnd && hasUnknownHeader(frame);
}

bool CommandHandler::isAsciiFrame(const QByteArray &bytes)
{
    return isAscii(bytes);
}

CommandHandler::CommandHandler()
    : frameStart(startCharacter)
    , frameEnd(QLatin1String(terminator))
{
    for (int kind = 0; kind < kinds; ++kind)
        commandLetters.append(QString(QLatin1Char(directionLetters[kind])));
}

namespace {

// The service commands whose answer carries data beside its end code, how
// long the data may be, and how many of its first characters are hex
// digits that an answer must hold.
struct ServiceAnswer {
    char header[3];
    int shortest;
    int longest;
    int hexDigits;
};

const ServiceAnswer serviceAnswers[] = {
    {"MM", 2, 2, 0},      // the model code
    {"MS", 4, 4 + 16, 0}, // the status, then the PLC's message when it has one
    {"MF", 8, 8, 8},      // the two error words
};

// The words a read command asks for, or -1 when its count is no number.
// The count is its last field, after the beginning word and, for EM, the
// bank before it.
int wordsAsked(const QByteArray &command)
{
    const int countAt = command.size() - CommandHandler::terminatorChars - fcsDigits - wordCountDigits;
    if (countAt < headerEnd)
        return -1;
    int words = 0;
    for (int i = countAt; i < countAt + wordCountDigits; ++i) {
        const char digit = command.at(i);
        if (digit < '0' || digit > '9')
            return -1;
        words = words * 10 + (digit - '0');
    }
    return words;
}

const ServiceAnswer *serviceAnswerTo(const char *header)
{
    for (const ServiceAnswer &service : serviceAnswers) {
        if (memcmp(header, service.header, 2) == 0)
            return &service;
    }
    return nullptr;
}

// Start, unit and direction letter (none for a kind that has none).
void appendHead(FrameBytes &out, int unit, int kind)
{
    out.append(CommandHandler::startCharacter);
    appendPadded(out, unit, unitDigits);
    if (kind >= 0 && kind < kinds)
        out.append(directionLetters[kind]);
}

// An area's header letter, the bank in two hex digits where there is one,
// and the word in four digits, as an address.
void appendAreaHead(FrameBytes &out, int unit, int kind, const QString &header, int bank, int word)
{
    appendHead(out, unit, kind);
    appendText(out, header);
    if (bank >= 0) {
        out.append(CommandHandler::hexDigit(bank >> 4));
        out.append(CommandHandler::hexDigit(bank));
    }
    appendPadded(out, word, CommandHandler::wordDigits);
}

} // namespace

int CommandHandler::encodeCommand(int unit, QString address, int kind, QByteArray *text, QByteArray *frame)
{
    if (kind == readKind) {
        encodeRead(unit, address, text->toInt(), frame);
        return Ok;
    }
    FrameBytes out;
    appendHead(out, unit, kind);
    appendText(out, address);
    appendData(out, *text);
    seal(out);
    *frame = toFrame(out);
    return Ok;
}

void CommandHandler::encodeRead(int unit, const QString &address, int words, QByteArray *frame) const
{
    FrameBytes out;
    appendHead(out, unit, readKind);
    appendText(out, address);
    appendPadded(out, words, wordCountDigits);
    seal(out);
    *frame = toFrame(out);
}

void CommandHandler::encodeWrite(int unit, const QString &address, const QByteArray &data, QByteArray *frame) const
{
    FrameBytes out;
    appendHead(out, unit, writeKind);
    appendText(out, address);
    appendData(out, data);
    seal(out);
    *frame = toFrame(out);
}

void CommandHandler::encodeAreaRead(int unit, const QString &header, int bank, int word, int words,
                                    QByteArray *frame) const
{
    FrameBytes out;
    appendAreaHead(out, unit, readKind, header, bank, word);
    appendPadded(out, words, wordCountDigits);
    seal(out);
    *frame = toFrame(out);
}

void CommandHandler::encodeAreaWrite(int unit, const QString &header, int bank, int word, const QByteArray &carried,
                                     QByteArray *frame) const
{
    FrameBytes out;
    appendAreaHead(out, unit, writeKind, header, bank, word);
    appendBytes(out, carried);
    seal(out);
    *frame = toFrame(out);
}

int CommandHandler::areaWriteChars(const QString &header, int bank, int carriedChars)
{
    const int headerBytes = isAscii(header) ? header.size() : header.toUtf8().size();
    const int bankChars = bank >= 0 ? bankDigits : 0;
    return 1 + unitDigits + 1 + headerBytes + bankChars + wordDigits + carriedChars + fcsDigits + terminatorChars;
}

QByteArray CommandHandler::carriedWords(const QByteArray &data)
{
    FrameBytes out;
    appendData(out, data);
    return toFrame(out);
}

QByteArray CommandHandler::encodeService(int unit, const char *header, const QByteArray &text) const
{
    FrameBytes out;
    appendHead(out, unit, -1);
    out.append(header, headerDigits);
    appendBytes(out, text);
    seal(out);
    return toFrame(out);
}

int CommandHandler::decodeResponse(QByteArray *answer, QString *endCode) const
{
    return decodeResponse(*answer, answer, endCode);
}

int CommandHandler::decodeResponse(const QByteArray &frame, QByteArray *data, QString *endCode) const
{
    return withFrameText(frame, [&](const auto &text) { return decodeFrame(text, frame, endCode, data); });
}

bool CommandHandler::sealedFrom(const QByteArray &bytes, int at) const
{
    const int end = bytes.endsWith(terminator) ? terminatorChars : bytes.endsWith(delimiter) ? delimiterChars : 0;
    const int fcsAt = bytes.size() - end - fcsDigits;
    if (end == 0 || at < 0 || fcsAt < at + headerEnd || bytes.at(at) != startCharacter)
        return false;
    for (int i = at + 1; i <= at + unitDigits; ++i) {
        if (bytes.at(i) < '0' || bytes.at(i) > '9')
            return false;
    }
    return bytes.mid(fcsAt, fcsDigits) == hexFcsOf(bytes.mid(at, fcsAt - at));
}

// Nearly every frame holds one start character: the last is known to be
// the last once no other follows it, without a search from the end.
int CommandHandler::frameStartIn(const QByteArray &bytes) const
{
    int at = startCharacterFrom(bytes, 0);
    for (int next; at >= 0 && (next = startCharacterFrom(bytes, at + 1)) >= 0; at = next) {
        if (sealedFrom(bytes, at))
            return at;
    }
    return at;
}

QString CommandHandler::getHexFCS(QString text) const
{
    return QString::fromLatin1(fcsText(text));
}

QByteArray CommandHandler::hexFcsOf(const QByteArray &frame) const
{
    return withFrameText(frame, [](const auto &text) { return fcsText(text); });
}

bool CommandHandler::answersCommand(const QByteArray &command, const QByteArray &answer) const
{
    const int trailer = fcsDigits + terminatorChars;
    const char *sent = command.constData();
    const char *got = answer.constData();
    const int unitAt = 1;
    const int headerAt = unitAt + unitDigits;
    if (command.size() < headerEnd || answer.size() < headerEnd + trailer
        || memcmp(got + unitAt, sent + unitAt, unitDigits) != 0)
        return false;
    if (hasUnknownHeader(answer))
        return answer.size() == headerEnd + trailer;
    const int dataAt = headerEnd + endCodeDigits;
    if (memcmp(got + headerAt, sent + headerAt, headerEnd - headerAt) != 0 || answer.size() < dataAt + trailer)
        return false;
    const int dataLength = answer.size() - trailer - dataAt;
    const bool done = got[headerEnd] == '0' && got[headerEnd + 1] == '0';
    const ServiceAnswer *service = serviceAnswerTo(sent + headerAt);
    if (done && service)
        return (dataLength == service->shortest || dataLength == service->longest)
            && allHex(answer, dataAt, service->hexDigits);
    const bool readAnswered = sent[headerAt] == directionLetters[readKind] && done;
    if (!readAnswered)
        return dataLength == 0;
    const int words = wordsAsked(command);
    return words >= 0 && dataLength == words * wordDigits && allHex(answer, dataAt, dataLength);
}

int CommandHandler::answerLength(const QByteArray &command) const
{
    const int plain = headerEnd + endCodeDigits + fcsDigits + terminatorChars;
    if (command.size() < headerEnd)
        return plain;
    const char *header = command.constData() + 1 + unitDigits;
    if (const ServiceAnswer *service = serviceAnswerTo(header))
        return plain + service->longest;
    if (header[0] != directionLetters[readKind])
        return plain;
    return plain + qMax(wordsAsked(command), 0) * wordDigits;
}
