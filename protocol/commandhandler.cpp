#include "protocol/commandhandler.h"

#include "systemerror/systemerror.h"

#include <cstring>
#include <utility>

namespace {

// Field widths of a frame; an answer is start, unit, header, end code,
// data, FCS and terminator.
const int unitDigits = 2;
const int wordCountDigits = 4;
const int fcsDigits = 2;
const int headerEnd = 1 + unitDigits + 2; // start, unit, header
const int endCodeDigits = 2;

// A PLC that does not know a header answers "IC" in place of the header and
// sends no end code; that is the only answer shorter than the fields above.
const char unknownHeader[] = "IC";
const char unknownHeaderEndCode[] = "16";

// The 8-bit code a character contributes to the FCS; a character without a
// Latin-1 form counts as '?'.
int latin1Code(QChar c)
{
    return c.unicode() <= 0xFF ? c.unicode() : '?';
}

bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    }
    return true;
}

// The characters of a frame's bytes, the one reading that the FCS, the
// fields and the data words all go by. An ASCII frame is taken byte for
// byte, zero bytes and all; any other is read as UTF-8 and ends at its first
// zero byte.
QString frameText(const QByteArray &bytes)
{
    if (isAscii(bytes))
        return QString::fromLatin1(bytes.constData(), bytes.size());
    return QString::fromUtf8(bytes);
}

int fcsOf(const QString &text, int length)
{
    int fcs = 0;
    for (int i = 0; i < length; ++i)
        fcs ^= latin1Code(text.at(i));
    return fcs;
}

// The frame's own order puts the word at the beginning address first; the
// rest of the driver reads the data as one number, most significant word
// first. A short group at the right end becomes the first group.
QByteArray reversedWordGroups(const QString &text, int from, int length)
{
    QString out;
    out.reserve(length);
    for (int end = length; end > 0;) {
        const int start = ((end - 1) / CommandHandler::wordDigits) * CommandHandler::wordDigits;
        out.append(text.constData() + from + start, end - start);
        end = start;
    }
    return out.toUtf8();
}

// Room for n more bytes at the end of out, made in one step: a frame is put
// together from a dozen short pieces, and a call per byte costs more than
// the frame's other work.
char *appendRoom(QByteArray &out, int n)
{
    const int at = out.size();
    out.resize(at + n);
    return out.data() + at;
}

// Decimal, zero-filled on the left to the width; the sign of a negative
// number comes first and counts in the width. Unit numbers and word counts
// are never negative in practice, but a refused command is still built.
void appendPadded(QByteArray &out, int number, int width)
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

void appendFcs(QByteArray &out, int fcs)
{
    char *to = appendRoom(out, fcsDigits);
    to[0] = CommandHandler::hexDigit(fcs >> 4);
    to[1] = CommandHandler::hexDigit(fcs);
}

bool endsWith(const QString &frame, const QString &end)
{
    const int offset = frame.size() - end.size();
    if (offset < 0)
        return false;
    for (int i = 0; i < end.size(); ++i) {
        if (latin1Code(frame.at(offset + i)) != end.at(i).unicode())
            return false;
    }
    return true;
}

bool hasUnknownHeader(const QString &frame)
{
    return latin1Code(frame.at(headerEnd - 2)) == unknownHeader[0]
        && latin1Code(frame.at(headerEnd - 1)) == unknownHeader[1];
}

// The received FCS must be the two upper-case digits exactly: a PLC never
// writes lower case, so a lower-case FCS means a damaged frame.
bool fcsMatches(const QString &frame, int fcsAt)
{
    const int fcs = fcsOf(frame, fcsAt);
    return latin1Code(frame.at(fcsAt)) == CommandHandler::hexDigit(fcs >> 4)
        && latin1Code(frame.at(fcsAt + 1)) == CommandHandler::hexDigit(fcs);
}

// Line noise before the start character can cancel out of the FCS and then
// shift every field by its length, turning an error answer into "00" or data
// into a different value. No field of an answer holds the start character,
// so a frame is trusted only when its one start character opens it.
bool opensWithOnlyStart(const QString &frame, char start)
{
    for (int i = 0; i < frame.size(); ++i) {
        if ((latin1Code(frame.at(i)) == start) != (i == 0))
            return false;
    }
    return frame.size() > 0;
}

// A frame that is not terminated, or too short for the fields it must
// carry, is handled like a frame with a wrong FCS: it cannot be trusted.
int decodeFrame(const QString &frame, char start, const QString &terminator, QString *endCode, QByteArray *answer)
{
    const int fcsAt = frame.size() - terminator.size() - fcsDigits;
    if (fcsAt < headerEnd || !endsWith(frame, terminator) || !opensWithOnlyStart(frame, start)
        || !fcsMatches(frame, fcsAt))
        return ChecksumInvalid;
    if (fcsAt == headerEnd && hasUnknownHeader(frame)) {
        *endCode = QString::fromLatin1(unknownHeaderEndCode);
        return Ok;
    }
    const int dataAt = headerEnd + endCodeDigits;
    if (fcsAt < dataAt)
        return ChecksumInvalid;
    *endCode = frame.mid(headerEnd, endCodeDigits);
    *answer = reversedWordGroups(frame, dataAt, fcsAt - dataAt);
    return Ok;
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

// Where the word count of a read command stands: after start, unit, header
// and beginning word.
const int wordCountAt = headerEnd + 4;

} // namespace

char CommandHandler::hexDigit(int nibble)
{
    return "0123456789ABCDEF"[nibble & 0xF];
}

CommandHandler::CommandHandler()
    : frameStart('@')
    , frameEnd(QStringLiteral("*\r"))
    , commandLetters({QStringLiteral("R"), QStringLiteral("W")})
{
}

int CommandHandler::encodeCommand(int unit, QString address, int kind, QByteArray *text, QByteArray *frame)
{
    QByteArray out;
    out.reserve(headerEnd + address.size() + text->size() + wordCountDigits + fcsDigits + frameEnd.size());
    out.append(frameStart);
    appendPadded(out, unit, unitDigits);
    out.append(commandLetters.value(kind).toUtf8());
    out.append(address.toUtf8());
    if (kind == readKind) {
        appendPadded(out, text->toInt(), wordCountDigits);
    } else {
        const QString data = frameText(*text).toUpper();
        out.append(reversedWordGroups(data, 0, data.size()));
    }
    const QString characters = frameText(out);
    appendFcs(out, fcsOf(characters, characters.size()));
    out.append(frameEnd.toUtf8());
    *frame = std::move(out);
    return Ok;
}

int CommandHandler::decodeResponse(QByteArray *answer, QString *endCode)
{
    return decodeFrame(frameText(*answer), frameStart, frameEnd, endCode, answer);
}

QString CommandHandler::getHexFCS(QString text) const
{
    const int fcs = fcsOf(text, text.size());
    const QChar digits[] = {QLatin1Char(CommandHandler::hexDigit(fcs >> 4)), QLatin1Char(CommandHandler::hexDigit(fcs))};
    return QString(digits, fcsDigits);
}

bool CommandHandler::answersCommand(const QByteArray &command, const QByteArray &answer) const
{
    const int trailer = fcsDigits + frameEnd.size();
    const char *sent = command.constData();
    const char *got = answer.constData();
    const int unitAt = 1;
    const int headerAt = unitAt + unitDigits;
    if (command.size() < headerEnd || answer.size() < headerEnd + trailer
        || memcmp(got + unitAt, sent + unitAt, unitDigits) != 0)
        return false;
    if (memcmp(got + headerAt, unknownHeader, headerEnd - headerAt) == 0)
        return answer.size() == headerEnd + trailer;
    const int dataAt = headerEnd + endCodeDigits;
    if (memcmp(got + headerAt, sent + headerAt, headerEnd - headerAt) != 0 || answer.size() < dataAt + trailer)
        return false;
    const int dataLength = answer.size() - trailer - dataAt;
    const bool readAnswered = sent[headerAt] == commandLetters.at(readKind).at(0).toLatin1()
        && got[headerEnd] == '0' && got[headerEnd + 1] == '0';
    if (!readAnswered)
        return dataLength == 0;
    if (command.size() < wordCountAt + wordCountDigits)
        return false;
    int words = 0;
    for (int i = wordCountAt; i < wordCountAt + wordCountDigits; ++i) {
        if (sent[i] < '0' || sent[i] > '9')
            return false;
        words = words * 10 + (sent[i] - '0');
    }
    return dataLength == words * wordDigits && allHex(answer, dataAt, dataLength);
}
