#include "tools/plccommandset.h"

#include "tools/plcareas.h"
#include "tools/plcmemory.h"

#include <cstring>

namespace {

// The simulated PLC keeps its own copy of the frame rules (start character,
// terminator, delimiter, FCS, "IC", end codes) on purpose, rather than the
// driver's in CommandHandler: it is the other end of the line, which the
// driver is tested against.
const QByteArray frameEnd = "*\r";
// Initialize: a frame of its own, with no unit, that no PLC answers.
const QByteArray initializeFrame = "**\r";
// The longest frame a PLC takes, terminator included; longer ones get end
// code 18.
const int maxFrameChars = 131;
// The most words the first frame of a read answer carries, and each later one.
const int firstFrameWords = 30;
const int laterFrameWords = 31;
// What "MS" shows of a message: 16 characters.
const int messageChars = 16;
// Longest real command: a write of every word of an area. Anything longer
// without a terminator is noise and is dropped.
const int maxPendingBytes = 16 + 4 * PlcMemory::wordsPerArea;

// What "SC" takes: the mode as two hex digits, numbered otherwise than in
// the status "MS" answers.
struct ModeCode {
    const char *code;
    PlcMode mode;
};
const ModeCode modeCodes[] = {{"00", PlcMode::Program}, {"02", PlcMode::Monitor}, {"03", PlcMode::Run}};

// Headers' second letters that no real PLC's commands carry: RA, RT, RX and
// RI (and their writes) are answered "IC", as a real PLC answers them.
const char lettersOfNoCommand[] = "ATXI";

// The memory area a header's second letter names, as the driver's area table
// has it (AR through RJ/WJ, timers and counters through RC/WC); 0 for a
// header that no real PLC has. A letter that names no area is passed on as
// it is, and gets end code 15.
char areaOfHeader(char letter)
{
    if (letter == 0 || strchr(lettersOfNoCommand, letter))
        return 0;
    const char area = PlcAreas::table().areaOfHeader(letter);
    return area ? area : letter;
}

bool allDigits(const QByteArray &text)
{
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A test text may hold any printable character; "*" CR ends the frame.
bool printable(const QByteArray &text)
{
    for (char c : text) {
        if (c < ' ' || c > '~')
            return false;
    }
    return true;
}

bool allUpperHex(const QByteArray &text)
{
    for (char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    return true;
}

QByteArray hexText(uint value, int digits)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

quint8 fcsOf(const QByteArray &text)
{
    quint8 fcs = 0;
    for (char c : text)
        fcs ^= quint8(c);
    return fcs;
}

// The commands of an area of banks (EM) carry the bank in two hex digits
// before the first word: cut off *parameters into *bank. False when they
// do not begin with two; true, and nothing cut, for any other area.
bool takeBank(char designator, QByteArray *parameters, int *bank)
{
    *bank = PlcMemory::noBank;
    if (!PlcAreas::table().hasBanks(designator))
        return true;
    const QByteArray digits = parameters->left(2);
    if (digits.size() != 2 || !allUpperHex(digits))
        return false;
    *bank = digits.toInt(nullptr, 16);
    parameters->remove(0, 2);
    return true;
}

} // namespace

PlcCommandSet::PlcCommandSet(int unit, PlcMemory *memory)
    : units{unit}, memory(memory)
{
}

void PlcCommandSet::setModel(const QByteArray &code)
{
    modelCode = code;
}

void PlcCommandSet::setMode(PlcMode newMode)
{
    mode = newMode;
}

void PlcCommandSet::setModeChangeRefusal(const QByteArray &endCode)
{
    modeChangeRefusal = endCode;
}

void PlcCommandSet::setMessage(const QByteArray &text)
{
    message = text.isEmpty() ? QByteArray() : text.left(messageChars).leftJustified(messageChars, ' ');
}

void PlcCommandSet::setErrorWords(quint16 first, quint16 second)
{
    errorWords[0] = first;
    errorWords[1] = second;
}

void PlcCommandSet::addUnit(int unit)
{
    if (!units.contains(unit))
        units.append(unit);
}

int PlcCommandSet::unitOf(const QByteArray &frame)
{
    const QByteArray field = frame.mid(1, 2);
    return frame.startsWith('@') && field.size() == 2 && allDigits(field) ? field.toInt() : -1;
}

void PlcCommandSet::setTestCommand(bool on)
{
    testCommand = on;
}

bool PlcCommandSet::nextDelimiter(QByteArray &pending, QByteArray *piece)
{
    for (;;) {
        const int end = pending.indexOf('\r');
        if (end < 0) {
            if (pending.size() > maxPendingBytes)
                pending.clear();
            return false;
        }
        const bool framed = end > 0 && pending.at(end - 1) == '*';
        const int start = framed ? pending.lastIndexOf('@', end) : end;
        const bool initialize = framed && start < 0 && end > 1 && pending.at(end - 2) == '*';
        if (start >= 0 || initialize) {
            const int from = start >= 0 ? start : end - 2;
            *piece = pending.mid(from, end + 1 - from);
            pending.remove(0, end + 1);
            return true;
        }
        pending.remove(0, end + 1);
    }
}

bool PlcCommandSet::aborts(const QByteArray &piece)
{
    return piece == initializeFrame || (piece.startsWith('@') && piece.mid(3, 2) == "XZ");
}

bool PlcCommandSet::nextFrame(QByteArray &pending, QByteArray *frame)
{
    for (;;) {
        const int end = pending.indexOf(frameEnd);
        if (end < 0) {
            const int start = pending.lastIndexOf('@');
            if (start < 0 || pending.size() - start > maxPendingBytes)
                pending.clear();
            else
                pending.remove(0, start);
            return false;
        }
        const int start = pending.lastIndexOf('@', end);
        const bool initialize = start < 0 && end > 0 && pending.at(end - 1) == '*';
        if (start >= 0 || initialize) {
            const int from = initialize ? end - 1 : start;
            *frame = pending.mid(from, end + frameEnd.size() - from);
            pending.remove(0, end + frameEnd.size());
            return true;
        }
        pending.remove(0, end + frameEnd.size());
    }
}

QByteArray PlcCommandSet::seal(const QByteArray &text, bool continued, bool wrongFcs)
{
    const quint8 fcs = fcsOf(text) ^ (wrongFcs ? 0x01 : 0x00);
    return text + hexText(fcs, 2) + (continued ? QByteArray("\r") : frameEnd);
}

QByteArray PlcCommandSet::answerTo(const QByteArray &frame, const QByteArray &refusal, QList<QByteArray> *later)
{
    later->clear();
    if (frame == initializeFrame)
        return QByteArray();
    if (!units.contains(unitOf(frame)))
        return QByteArray();
    const QByteArray body = frame.chopped(frameEnd.size());
    const QByteArray head = body.left(3);
    if (body.size() < 7)
        return head + "IC";
    const QByteArray header = body.mid(3, 2);
    // An abort is never answered, whatever else is wrong with it.
    if (header == "XZ")
        return QByteArray();
    if (!refusal.isEmpty())
        return head + header + refusal;
    const QByteArray text = body.chopped(2);
    if (body.right(2) != hexText(fcsOf(text), 2))
        return head + header + "13";
    if (frame.size() > maxFrameChars)
        return head + header + "18";
    const QByteArray parameters = text.mid(5);
    if (header == "SC")
        return head + header + changeMode(parameters);
    const QByteArray answer = serviceAnswer(header, parameters);
    if (!answer.isEmpty())
        return head + answer;
    const char area = areaOfHeader(header.at(1));
    if (area == 0)
        return head + "IC";
    if (header.at(0) == 'R')
        return head + header + readWords(area, parameters, later);
    if (header.at(0) == 'W')
        return head + header + (mode == PlcMode::Run ? QByteArray("01") : writeWords(area, parameters));
    return head + "IC";
}

// Header and data of the answer to a command that reaches no memory area;
// empty for a header that is none of them.
QByteArray PlcCommandSet::serviceAnswer(const QByteArray &header, const QByteArray &parameters)
{
    if (header == "TS") {
        if (!testCommand)
            return "IC";
        return header + (printable(parameters) ? parameters : QByteArray("14"));
    }
    if (header == "MF")
        return header + errorRead(parameters);
    if (header != "MM" && header != "MS")
        return QByteArray();
    if (!parameters.isEmpty())
        return header + "14";
    if (header == "MM")
        return header + "00" + modelCode;
    // The mode is bits 9 and 8 of the status; the low byte (program area,
    // write protection) stays 0.
    const uint modeBits = mode == PlcMode::Run ? 0x2 : mode == PlcMode::Monitor ? 0x3 : 0x0;
    return header + "00" + hexText(modeBits << 8, 4) + message;
}

// The end code of a mode change: a mode code the table lacks, or one not of
// two digits, is a format error.
QByteArray PlcCommandSet::changeMode(const QByteArray &parameters)
{
    for (const ModeCode &row : modeCodes) {
        if (parameters != row.code)
            continue;
        if (!modeChangeRefusal.isEmpty())
            return modeChangeRefusal;
        mode = row.mode;
        return "00";
    }
    return "14";
}

// End code and the two error words: the parameter is "00" to read them,
// "01" to read and clear them; any other two digits name no such request.
QByteArray PlcCommandSet::errorRead(const QByteArray &parameters)
{
    if (parameters.size() != 2 || !allDigits(parameters))
        return "14";
    if (parameters != "00" && parameters != "01")
        return "15";
    const QByteArray answer = "00" + hexText(errorWords[0], 4) + hexText(errorWords[1], 4);
    if (parameters == "01")
        setErrorWords(0, 0);
    return answer;
}

// End code and data of a read's first frame: (the bank,) beginning word and
// word count, four digits each. A longer answer goes on in *later, 31 words
// a frame.
QByteArray PlcCommandSet::readWords(char designator, const QByteArray &command, QList<QByteArray> *later) const
{
    QByteArray parameters = command;
    int bank = PlcMemory::noBank;
    if (!takeBank(designator, &parameters, &bank) || parameters.size() != 8 || !allDigits(parameters))
        return "14";
    const int first = parameters.left(4).toInt();
    const int count = parameters.mid(4).toInt();
    if (count == 0)
        return "14";
    if (!memory->holds(designator, first, count, bank))
        return "15";
    QByteArray answer = "00";
    for (int i = 0; i < qMin(count, firstFrameWords); ++i)
        answer += hexText(memory->word(designator, first + i, bank), 4);
    for (int from = firstFrameWords; from < count; from += laterFrameWords) {
        QByteArray data;
        for (int i = from; i < qMin(count, from + laterFrameWords); ++i)
            data += hexText(memory->word(designator, first + i, bank), 4);
        later->append(data);
    }
    return answer;
}

// End code of a write: (the bank,) beginning word in four digits, then four
// hex digits per word, the word at the beginning address first.
QByteArray PlcCommandSet::writeWords(char designator, const QByteArray &command)
{
    QByteArray parameters = command;
    int bank = PlcMemory::noBank;
    const bool banked = takeBank(designator, &parameters, &bank);
    const QByteArray data = parameters.mid(4);
    if (!banked || parameters.size() < 8 || data.size() % 4 != 0 || !allDigits(parameters.left(4))
        || !allUpperHex(data))
        return "14";
    const int first = parameters.left(4).toInt();
    const int count = data.size() / 4;
    if (!memory->holds(designator, first, count, bank))
        return "15";
    for (int i = 0; i < count; ++i)
        memory->setWord(designator, first + i, quint16(data.mid(4 * i, 4).toUInt(nullptr, 16)), bank);
    return "00";
}
