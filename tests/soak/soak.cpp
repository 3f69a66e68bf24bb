#include "tests/soak/soak.h"

#include "addressing/datatypes.h"
#include "host/hostmonitor.h"
#include "tests/fuzz/oracle.h" // the independent rendering of data words
#include "tests/support/deviceonline.h"
#include "tests/support/loadplugin.h"
#include "tests/support/markers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <chrono>
#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

// The soak's own model of the areas, and of the names that reach them
// (areaNames), written out here rather than read from the driver's table on
// purpose: a fault in that table then shows as a mismatch, not shared.
const char areaDesignators[] = "RHALTDX#$%I";
const int wordsPerArea = 10000;
// Low words, where items overlap and later calls read what earlier ones
// wrote, and the top of each area, where multi-word items reach its end.
const int lowWords = 32;
const int highWordsFrom = 9990;

const QString Value = QStringLiteral("value");
const QString Unset = QStringLiteral("(not set by the soak)");

const int maxItems = 4;
// Every call sets the behaviour of this many commands from its first on, so
// that nothing planned for one call is left over for the next: a bit write
// sends two commands, each may need a marker before it, and a call may end
// with one more.
const int planWindow = 4 * maxItems + 1;

// The line runs at this speed both ways, the PLC's end paced to it, so that
// every frame takes its wire time and a late answer meets the driver's
// deadlines as it would on a real line. Fast, so that many calls fit; 11
// bits a character, as 8N2.
const int lineBaud = 115200;
const int bitsPerChar = 11;

// "@00TS", eight characters of text, FCS, "*\r".
const int markerLength = 17;
const int markerTextAt = 5;
const int markerTextLength = 8;
const char markerAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The status read before a marker, while the driver does not know whether
// the line echoes, is "@00MS", FCS, "*\r"; the PLC answers it "@00MS00",
// four status digits, FCS, "*\r".
const char statusReadText[] = "@00MS";
const int statusAnswerLength = 15;

struct AreaNames {
    char designator;
    QStringList names;
};

const AreaNames areaNames[] = {
    {'R', {"R", "S", "IR", "SR", "ir", "CIO", "CI", "cio"}},
    {'H', {"H", "HR", "hr"}},
    {'A', {"A", "AR"}},
    {'L', {"L", "LR"}},
    {'T', {"T", "TC"}},
    {'D', {"D", "DM", "dm", "Dm"}},
    {'X', {"X", "FX"}},
    {'#', {"#"}},
    {'$', {"$"}},
    {'%', {"%"}},
};

struct EndCodeText {
    const char *code;
    const char *message;
};

const EndCodeText injectedEndCodes[] = {
    {"01", "Execution was not possible because the PLC is in RUN mode. Change the PLC mode."},
    {"14", "Command format error."},
    {"15", "An incorrect data area designation was made for READ or WRITE."},
    {"A3", "Aborted due to FCS checksum error in transmit data."},
};
// An item the PLC refused says so with this before the end code's message.
const QString PlcRefusalPrefix = QStringLiteral(" PLC: ");

const QString FcsErrorText = QStringLiteral(" PLC: FCS error.");
const QString AddressInvalidText = QStringLiteral("System: Address is invalid ");
const QString DataInvalidText = QStringLiteral("System: Data provided  invalid");
const QString InvalidBooleanText = QStringLiteral("System: Invalid boolean value");
// The device errors of a call that ended early: at a read command (a read,
// or the read of the word a bit write starts with), a marker that did not
// come back or a status read that got no answer; or at a write command
// whose frame went out unanswered.
// Each goes on with CauseSeparator and what came back.
const QString ReadTimeoutText = QStringLiteral("Timeout");
const QString WriteTimeoutText = QStringLiteral("Timeout reading");
const QString CauseSeparator = QStringLiteral(": ");
// The items of a write call that ended early: the one whose frame went out
// unanswered, and every one that was never sent.
const QString WriteNotConfirmedText = QStringLiteral("Timeout: write not confirmed");
const QString NotWrittenText = QStringLiteral("Not written: the call ended at a time-out");

const int readTypes[] = {Bool, Int16, Int32, Int64, UInt16, UInt32, UInt64, Bcd16, Bcd32, Bcd64, Real, LongReal,
                         Word, DoubleWord, QuadWord, Ascii, String16};
const int readTypeCount = int(sizeof readTypes / sizeof readTypes[0]);
// The types of word writes; bit writes are planned apart.
const int wordTypes[] = {Int16, Int32, Int64, UInt16, UInt32, UInt64, Bcd16, Bcd32, Bcd64, Real, LongReal,
                         Word, DoubleWord, QuadWord, Ascii, String16};
const int wordTypeCount = int(sizeof wordTypes / sizeof wordTypes[0]);
// The codes between QuadWord and Ascii name no type.
const int firstNamelessCode = QuadWord + 1;
const int namelessCodes = Ascii - firstNamelessCode;

const char *const badAddresses[] = {"QQ1", "DM10000", "XY12", " DM1", "I0010", ""};

// PLC words an item of the type reads or writes, worked out here and not
// taken from the driver's table.
int wordsOf(int dataType)
{
    switch (dataType) {
    case Int32: case UInt32: case Bcd32: case Real: case DoubleWord: return 2;
    case Int64: case UInt64: case Bcd64: case LongReal: case QuadWord: return 4;
    case Bool: case Int16: case UInt16: case Bcd16: case Word: case Ascii: case String16: case NotRead: return 1;
    default: return 0; // a code that names no type asks for none
    }
}

// The soak builds and checks frames with its own copy of the frame rules
// (FCS, terminator, "IC", end codes), on purpose: it judges the driver's, in
// CommandHandler, rather than repeating them.
quint8 fcsOf(const QByteArray &text)
{
    quint8 fcs = 0;
    for (char c : text)
        fcs ^= quint8(c);
    return fcs;
}

QByteArray fcsText(const QByteArray &text)
{
    return QByteArray::number(fcsOf(text), 16).toUpper().rightJustified(2, '0');
}

QByteArray statusReadFrame()
{
    const QByteArray text(statusReadText);
    return text + fcsText(text) + "*\r";
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size();
}

qint64 residentKb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() < 2 ? 0 : fields.at(1).toLongLong() * (sysconf(_SC_PAGESIZE) / 1024);
}

QString endCodeMessage(const QByteArray &code)
{
    for (const EndCodeText &row : injectedEndCodes) {
        if (code == row.code)
            return QString::fromUtf8(row.message);
    }
    return QString();
}

// What an item the PLC refused with the end code says.
QString endCodeText(const QByteArray &code)
{
    const QString message = endCodeMessage(code);
    return message.isEmpty() ? message : PlcRefusalPrefix + message;
}

// How the device text names a marker refused with the end code.
QString markerRefusal(const QByteArray &code)
{
    return QString::fromLatin1(code) + CauseSeparator + endCodeMessage(code);
}

} // namespace

Soak::Soak(quint64 seed, int timeoutMs)
    : random(seed), values(&random), timeoutMs(timeoutMs), linkPath(linkDir.filePath(QStringLiteral("plc"))),
      model(int(sizeof areaDesignators - 1) * wordsPerArea, 0)
{
}

Soak::~Soak() = default;

const Soak::Totals &Soak::totals() const
{
    return sums;
}

int Soak::cell(char designator, int word)
{
    const char *area = std::strchr(areaDesignators, designator);
    if (!designator || !area || word < 0 || word >= wordsPerArea)
        return -1;
    return int(area - areaDesignators) * wordsPerArea + word;
}

bool Soak::start()
{
    plugin = loadPlugin(&loader);
    if (!plugin) {
        std::fprintf(stderr, "soak: cannot load the plugin: %s\n", qPrintable(loader.errorString()));
        return false;
    }
    plugin->init();
    if (!linkDir.isValid()) {
        std::fprintf(stderr, "soak: cannot make a folder for the line's link: %s\n",
                     qPrintable(linkDir.errorString()));
        return false;
    }
    return startPlc();
}

// A fresh PLC on a new pseudo-terminal, the link pointed at it, holding
// what the soak knows the PLC's memory holds.
bool Soak::startPlc()
{
    std::unique_ptr<SimulatedPlc> fresh(new SimulatedPlc(0));
    fresh->setBaud(lineBaud, bitsPerChar);
    fresh->setPaceCommands(true);
    if (!fresh->start()) {
        std::fprintf(stderr, "soak: cannot start a simulated PLC: %s\n", qPrintable(fresh->errorText()));
        return false;
    }
    for (int at = 0; at < model.size(); ++at) {
        if (model.at(at) != 0)
            fresh->setWord(areaDesignators[at / wordsPerArea], at % wordsPerArea, model.at(at));
    }
    QFile::remove(linkPath);
    if (!QFile::link(fresh->devicePath(), linkPath)) {
        std::fprintf(stderr, "soak: cannot link %s to %s\n", qPrintable(linkPath), qPrintable(fresh->devicePath()));
        return false;
    }
    plc = std::move(fresh);
    line.newLine();
    return true;
}

void Soak::run(int seconds)
{
    QElapsedTimer clock;
    clock.start();
    const qint64 endMs = qint64(seconds) * 1000;
    const qint64 warmUpMs = endMs / 10;
    const qint64 warmUpCalls = 200;
    bool warmedUp = false;
    while (clock.elapsed() < endMs) {
        if (random() % 2 == 0)
            readCall();
        else
            writeCall();
        // The simulator keeps every frame it received; a fresh one now and
        // then keeps the soak's own memory flat.
        if (sums.calls % 500 == 0)
            restartPlc();
        if (sums.calls % 200 == 0)
            checkMemory({}, true);
        if (!warmedUp && clock.elapsed() >= warmUpMs && sums.calls >= warmUpCalls) {
            warmedUp = true;
            checkResources(false);
        }
    }
    checkMemory({}, true);
    checkResources(true);
}

void Soak::checkResources(bool end)
{
    const int descriptors = openDescriptors();
    const qint64 resident = residentKb();
    if (!end) {
        sums.descriptorsAtWarmUp = descriptors;
        sums.residentKbAtWarmUp = resident;
        return;
    }
    sums.descriptorsAtEnd = descriptors;
    sums.residentKbAtEnd = resident;
    // Descriptors must come back exactly; memory may move by what the
    // allocator keeps in hand.
    const qint64 residentMarginKb = 1024;
    if (sums.descriptorsAtWarmUp == 0 || descriptors > sums.descriptorsAtWarmUp) {
        ++sums.leaks;
        std::fprintf(stderr, "soak: leak: %d descriptors open after warm-up, %d at the end\n",
                     sums.descriptorsAtWarmUp, descriptors);
    }
    if (resident > sums.residentKbAtWarmUp + residentMarginKb) {
        ++sums.leaks;
        std::fprintf(stderr, "soak: leak: resident memory grew from %lld kB after warm-up to %lld kB\n",
                     sums.residentKbAtWarmUp, resident);
    }
}

QString Soak::describe(const char *kind, const QList<Planned> &items) const
{
    QStringList parts;
    for (int i = 0; i < items.size(); ++i) {
        const Planned &p = items.at(i);
        parts.append(QStringLiteral("%1 '%2' type %3 value '%4'")
                         .arg(i)
                         .arg(addressOf(p))
                         .arg(p.dataType)
                         .arg(p.item.values.value(Value)));
    }
    return QLatin1String(kind) + QStringLiteral(": ") + parts.join(QStringLiteral("; ")) + QStringLiteral("; ")
        + describeLine();
}

// The planned commands in their order: markers, and item numbers.
QString Soak::describeLine() const
{
    QStringList parts;
    for (const Slot &slot : plannedLine) {
        const QString what = slot.item == MarkerSlot       ? QStringLiteral("marker")
                             : slot.item == StatusReadSlot ? QStringLiteral("status read")
                                                           : QStringLiteral("item %1").arg(slot.item);
        parts.append(slot.fault == NoFault ? what
                                           : what + QStringLiteral(" (%1)").arg(QLatin1String(LineModel::faultName(slot.fault))));
    }
    return QStringLiteral("line: ") + (parts.isEmpty() ? QStringLiteral("nothing") : parts.join(QStringLiteral(", ")));
}

void Soak::report(const char *what, const QString &text)
{
    std::fprintf(stderr, "soak: call %lld: %s: %s\n", sums.calls, what, qPrintable(text));
    if (reportedCall != sums.calls) {
        reportedCall = sums.calls;
        std::fprintf(stderr, "      this call: %s\n      call before: %s\n", qPrintable(thisCall), qPrintable(lastCall));
    }
}

void Soak::wrongValue(const QString &what)
{
    ++sums.wrongValues;
    report("wrong value", what);
}

void Soak::wrongOutcome(const QString &what)
{
    ++sums.wrongOutcomes;
    report("wrong outcome", what);
}

LogList Soak::deviceList(const QString &path)
{
    LogList list = deviceOnLine(QStringLiteral("soak plc"), path, QString::number(timeoutMs), LineFraming::EightNoneTwo);
    list.device.properties[QStringLiteral("baudrate")] = QString::number(lineBaud);
    return list;
}

QString Soak::addressText(char designator, int word, bool bitForm, int bit)
{
    for (const AreaNames &area : areaNames) {
        if (area.designator != designator)
            continue;
        QString text = area.names.at(int(random() % quint64(area.names.size())));
        text += random() % 4 == 0 ? QString::number(word).rightJustified(4, QLatin1Char('0')) : QString::number(word);
        if (bitForm)
            text += QLatin1Char('.') + (random() % 4 == 0 ? QString::number(bit).rightJustified(2, QLatin1Char('0'))
                                                          : QString::number(bit));
        return text;
    }
    return QString();
}

// Somewhere in the low words or at the top of an area; now and then a
// multi-word item that runs past the area's end, which the driver refuses
// before anything is sent: no address names the words after 9999.
void Soak::placeItem(Planned *p, int words)
{
    // The areas a real PLC serves with the driver's headers: FX (RX) is
    // answered "IC", as a real PLC answers it.
    static const char served[] = "RHALTD#$%";
    p->designator = served[random() % quint64(sizeof served - 1)];
    p->words = words;
    const int span = qMax(words, 1);
    if (span > 1 && random() % 20 == 0) {
        // Refused already for its value, it may be refused for either.
        if (p->kind != Planned::Refused) {
            p->kind = Planned::Refused;
            p->badAddress = true;
        }
        p->word = wordsPerArea - span + 1 + int(random() % quint64(span - 1));
    } else if (random() % 6 == 0) {
        p->word = highWordsFrom + int(random() % quint64(wordsPerArea - span - highWordsFrom + 1));
    } else {
        p->word = int(random() % quint64(lowWords - span + 1));
    }
    for (int i = 0; i < span; ++i) {
        const int at = cell(p->designator, p->word + i);
        if (at >= 0)
            hotCells.insert(at);
    }
}

// A second copy of an answer only on the last command of a call: before
// another command of the same call it is a race the driver cannot win on a
// line at real speed, the copy still on its way as the next command goes
// out; the next call finds it waiting.
int Soak::pickFault(bool lastCommand)
{
    if (random() % 4 != 0)
        return NoFault;
    for (;;) {
        const int fault = 1 + int(random() % quint64(FaultKinds - 1));
        if (fault != Repeated || lastCommand)
            return fault;
    }
}

int Soak::pickMarkerFault()
{
    return pickLineFault(4);
}

// A status read goes out only on a line new to the driver and after one
// that failed: far fewer than markers, so faults fall on them more often.
int Soak::pickStatusReadFault()
{
    return pickLineFault(2);
}

// A fault for one in oneIn of the line's own commands.
int Soak::pickLineFault(int oneIn)
{
    if (random() % quint64(oneIn) != 0)
        return NoFault;
    for (;;) {
        const int fault = 1 + int(random() % quint64(FaultKinds - 1));
        if (LineModel::suitsMarker(fault))
            return fault;
    }
}

SimulatedPlc::Behaviour Soak::behaviourFor(int fault, int answerLength, bool answerHasData)
{
    SimulatedPlc::Behaviour b;
    const auto share = [this](double from, double to) {
        return int(timeoutMs * (from + (to - from) * double(random() % 1000) / 1000.0));
    };
    switch (fault) {
    case LateInTime: b.delayMs = share(0.1, 0.5); break;
    case LateNearTimeout: b.delayMs = share(0.9, 1.1); break;
    case LateAfterTimeout: b.delayMs = share(1.3, 1.8); break;
    case InPieces:
        b.pieces = 2 + int(random() % 4);
        b.gapMs = 1 + int(random() % quint64(qMax(1, timeoutMs / (3 * b.pieces))));
        break;
    case CorruptFcs: b.corruptFcs = true; break;
    case Silence: b.silent = true; break;
    case GarbageBefore: {
        // Anything but the terminator's '*', which would end the frame early
        // and leave the rest of the answer for a later command.
        static const char noise[] = "@0123456789ABCDEFRWDH#$%\r\n \x01\x7f\xff\x00";
        const int length = 1 + int(random() % 8);
        for (int i = 0; i < length; ++i)
            b.garbageBefore.append(noise[random() % (sizeof noise - 1)]);
        break;
    }
    case ErrorEndCode:
        b.endCode = injectedEndCodes[random() % (sizeof injectedEndCodes / sizeof injectedEndCodes[0])].code;
        break;
    case LineClosed: b.hangUpAfterBytes = int(random() % quint64(answerLength)); break;
    case Repeated: b.repeats = 2; break;
    case Misfit:
    case MisfitThenAnswer:
        // Wrong data can only be shown in an answer that carries data.
        switch (random() % (answerHasData ? 5 : 2)) {
        case 0: b.answerUnit = 1 + int(random() % 31); break;
        case 1: b.answerHeader = "ZZ"; break;
        case 2: b.extraWords = 1; break;
        case 3: b.extraWords = -1; break;
        default: b.nonHexData = true; break;
        }
        b.thenTrueAnswer = fault == MisfitThenAnswer;
        break;
    default: break;
    }
    return b;
}

// The length of the answer a well-behaved PLC gives to the command.
int Soak::answerLength(const Planned &p, int command) const
{
    const int noData = 11; // "@00RD00", FCS, "*\r"
    if (p.kind == Planned::Read)
        return noData + 4 * p.words;
    if (p.kind == Planned::BitWrite && command == 0)
        return noData + 4;
    return noData;
}

// Gives every command the call will send, markers included, its fault, and
// the PLC its behaviour for each, in the order the driver sends them as far
// as the plan can know it. After a fault whose outcome hangs on timing, or
// when the call may or may not begin with a marker, the commands that
// follow fall where the plan cannot tell: they get no fault.
void Soak::plan(const QList<Planned> &items)
{
    const int base = plc->commandCount();
    plannedLine.clear();
    LineModel ahead = line;
    ahead.beginCall();
    bool known = !ahead.markerDue() || ahead.markerCertain();
    bool closed = false;
    int last = -1;
    for (int i = 0; i < items.size(); ++i) {
        const Planned::Kind kind = items.at(i).kind;
        if (kind == Planned::Read || kind == Planned::WordWrite || kind == Planned::BitWrite)
            last = i;
    }
    bool ended = false;
    for (int i = 0; i < items.size() && !ended; ++i)
        ended = !planCommands(items.at(i), i, i == last, &ahead, &known, &closed);
    if (!closed && ahead.holdDue(ended))
        planSync(&ahead, known, &closed);
    for (int index = 0; index < planWindow; ++index)
        plc->setBehaviourFor(base + index, index < plannedLine.size() ? plannedLine.at(index).behaviour
                                                                      : SimulatedPlc::Behaviour());
}

// The commands of one item, each with the sync the line needs before it;
// false when the call ends on one of them.
bool Soak::planCommands(const Planned &p, int index, bool last, LineModel *ahead, bool *known, bool *closed)
{
    int commands = 0;
    switch (p.kind) {
    case Planned::Read:
    case Planned::WordWrite: commands = 1; break;
    case Planned::BitWrite: commands = 2; break;
    default: break;
    }
    for (int c = 0; c < commands; ++c) {
        if (ahead->markerDue() && !planSync(ahead, *known, closed))
            return false;
        const int fault = *known ? pickFault(last && c == commands - 1) : NoFault;
        const bool withData = (p.kind == Planned::Read && p.words > 0)
            || (p.kind == Planned::BitWrite && c == 0);
        planSlot(index, fault, answerLength(p, c), withData);
        *closed = *closed || fault == LineClosed;
        switch (LineModel::replyTo(fault)) {
        case LineModel::Never:
            ahead->timedOut();
            return false;
        case LineModel::Either:
            *known = false;
            break;
        case LineModel::InTime:
            break;
        }
        ahead->answered(fault);
        // A refused read of the word leaves nothing to write back.
        if (p.kind == Planned::BitWrite && c == 0 && (fault == CorruptFcs || fault == ErrorEndCode))
            break;
    }
    return true;
}

// A marker, after the status read when the driver does not know yet
// whether the line echoes; false when either gets nothing back in time,
// which ends the call. The status read is given the markers' faults: its
// answer carries no words a fault could misshape as it could a read's.
bool Soak::planSync(LineModel *ahead, bool known, bool *closed)
{
    if (ahead->statusReadDue()) {
        const int fault = known ? pickStatusReadFault() : NoFault;
        planSlot(StatusReadSlot, fault, statusAnswerLength, false);
        *closed = *closed || fault == LineClosed;
        if (!ahead->statusReadSent(fault))
            return false;
    }
    const int fault = known ? pickMarkerFault() : NoFault;
    planSlot(MarkerSlot, fault, markerLength, false);
    *closed = *closed || fault == LineClosed;
    return ahead->markerSent(fault);
}

void Soak::planSlot(int item, int fault, int answerLength, bool answerHasData)
{
    plannedLine.append(Slot{item, fault, behaviourFor(fault, answerLength, answerHasData)});
}

// The planned slot of the call's command at offset; none past the plan.
const Soak::Slot &Soak::slotAt(int offset) const
{
    static const Slot none{MarkerSlot, NoFault, SimulatedPlc::Behaviour()};
    return offset < plannedLine.size() ? plannedLine.at(offset) : none;
}

int Soak::call(LogList *list, bool write, QList<QByteArray> *commands)
{
    const QString port = list->device.properties.value(QStringLiteral("serial_port"));
    HostMonitor::clear();
    const int before = plc->commandCount();
    QElapsedTimer timer;
    timer.start();
    const int result = write ? plugin->writeData(list) : plugin->readData(list);
    callMs = timer.elapsed();
    *commands = plc->commands().mid(before);
    ++sums.calls;
    sums.items += list->items.size();
    sums.commands += commands->size();

    const QList<HostMonitor::LockEvent> events = HostMonitor::lockEvents();
    if (events.size() != 2 || !events.at(0).locked || events.at(1).locked || events.at(0).name != port
        || events.at(1).name != port || HostMonitor::heldLocks(port) != 0)
        wrongOutcome(QStringLiteral("the line's lock was not taken and given back exactly once"));
    HostMonitor::clear();
    return result;
}

QByteArray Soak::plcData(char designator, int word, int words) const
{
    QByteArray data;
    for (int i = words - 1; i >= 0; --i)
        data += QByteArray::number(plc->word(designator, word + i), 16).toUpper().rightJustified(4, '0');
    return data;
}

int Soak::pickType(const int *codes, int count)
{
    return codes[random() % quint64(count)];
}

int Soak::namelessCode()
{
    return firstNamelessCode + int(random() % namelessCodes);
}

void Soak::setItem(Planned *p, int index, const QString &address, const QString &value)
{
    p->item.item.name = QStringLiteral("item %1").arg(index);
    p->item.item.properties[QStringLiteral("address")] = address;
    p->item.item.properties[QStringLiteral("data_type")] = QString::number(p->dataType);
    p->item.values[Value] = value;
}

QString Soak::addressOf(const Planned &p)
{
    return p.item.item.properties.value(QStringLiteral("address"));
}

// One to maxItems items, each planned by planItem.
QList<Soak::Planned> Soak::plannedItems(Planned (Soak::*planItem)(int))
{
    QList<Planned> items;
    const int count = 1 + int(random() % maxItems);
    for (int i = 0; i < count; ++i)
        items.append((this->*planItem)(i));
    return items;
}

// Plans the items' faults and the PLC's behaviours, records what the call
// does for a report, and builds the device the call goes to.
LogList Soak::startCall(const char *kind, const QList<Planned> &items)
{
    plan(items);
    line.beginCall();
    lastCall = thisCall;
    thisCall = describe(kind, items);
    LogList list = deviceList(linkPath);
    for (const Planned &p : items)
        list.items.append(p.item);
    return list;
}

// The hold, the call's device error and result, its time, and memory. A
// line the PLC hung up is tried once more, gone, and then replaced. The
// device error is made before the hold, and names nothing of it.
void Soak::endCall(const char *kind, Progress *progress, const PossibleWords &possible, int result)
{
    const QString expectedDevice = expectedDeviceText(*progress);
    if (!progress->endError.isEmpty())
        ++sums.causes[progress->cause.kind(progress->endError == WriteTimeoutText)];
    checkHold(kind, progress);
    if (progress->at != progress->commands.size())
        wrongOutcome(QStringLiteral("%1: %2 commands reached the PLC, %3 expected")
                         .arg(QLatin1String(kind)).arg(progress->commands.size()).arg(progress->at));
    // Only a write call whose write frame went unanswered still counts as served.
    const int expectedResult = progress->endError.isEmpty() || progress->endError == WriteTimeoutText ? 1 : 0;
    if (progress->device != expectedDevice || result != expectedResult) {
        const QString beginning = progress->endError + CauseSeparator;
        const bool unnamed = !progress->endError.isEmpty() && progress->device.startsWith(beginning)
            && !CauseModel::isCause(progress->device.mid(beginning.size()));
        wrongOutcome(QStringLiteral("%1 returned %2 with device error '%3'%4, expected %5 '%6'")
                         .arg(QLatin1String(kind))
                         .arg(result)
                         .arg(progress->device)
                         .arg(unnamed ? QStringLiteral(" (no cause after its beginning)") : QString())
                         .arg(expectedResult)
                         .arg(expectedDevice));
    }
    checkCallTime(kind, *progress);
    checkMemory(possible, false);
    // After a time-out the next call starts at once: a late answer still on
    // its way is the hold's to drop, and must not reach that call.
    if (progress->lineClosed) {
        deadLineCall();
        restartPlc();
    } else if (line.inputWaiting()) {
        // At the line's speed the copy is all there within a few
        // milliseconds: the next call finds it waiting, or never sees it
        // if the driver read it with the answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Empty for a call that did not end at a time-out; else how the cycle
// begins it, and what came back in the call.
QString Soak::expectedDeviceText(const Progress &progress)
{
    if (progress.endError.isEmpty())
        return QString();
    return progress.endError + CauseSeparator + progress.cause.text(progress.endError == WriteTimeoutText);
}

// A call that ended early, or whose last exchange went wrong, keeps the line
// until a marker is back; on a line the PLC hung up that marker cannot go out.
void Soak::checkHold(const char *kind, Progress *progress)
{
    const bool synced = progress->atMarker() || progress->atStatusRead();
    if (progress->lineClosed || !line.holdDue(progress->ended)) {
        if (synced)
            wrongOutcome(QLatin1String(kind) + QStringLiteral(": a marker or status read at the end of a call that needed none"));
        return;
    }
    progress->held = true;
    if (!synced) {
        wrongOutcome(QLatin1String(kind) + QStringLiteral(": the line was let go without a marker"));
        return;
    }
    syncWentOut(progress, QLatin1String(kind) + QStringLiteral(": the sync at the end"));
}

// No command waits longer than its time-out, a marker its time-out and its
// wire times; the hold at the end of a call keeps the line two time-out
// periods at most.
void Soak::checkCallTime(const char *kind, const Progress &progress)
{
    const int waits = progress.commands.size() - (progress.held ? 1 : 0);
    const qint64 allowedMs = qint64(waits) * (timeoutMs + 50) + (progress.held ? 2 * timeoutMs : 0) + 200;
    if (callMs > allowedMs)
        wrongOutcome(QStringLiteral("%1: the call took %2 ms for %3 commands")
                         .arg(QLatin1String(kind)).arg(callMs).arg(progress.commands.size()));
}

bool Soak::Progress::atMarker() const
{
    return at < commands.size() && isMarker(commands.at(at));
}

// By its header alone, so that a malformed one is still seen as one: no
// item sends "MS".
bool Soak::Progress::atStatusRead() const
{
    return at < commands.size() && commands.at(at).mid(3, 2) == "MS";
}

// The item's next command as the PLC received it, after the sync that
// must go out before it, and what the line did to it: the fault the plan
// put at the offset it really fell on.
Soak::Sent Soak::nextCommand(Progress *progress, const QString &what)
{
    Sent sent;
    if (progress->atMarker() || progress->atStatusRead()) {
        if (!line.markerDue())
            wrongOutcome(what + QStringLiteral(": a marker or status read before it, though the line was in step"));
        if (!syncWentOut(progress, what + QStringLiteral(": the sync before it")))
            return sent;
    } else if (line.markerCertain()) {
        wrongOutcome(what + QStringLiteral(": no marker before it, though the line was out of step"));
    } else if (line.markerDue()) {
        line.nothingWaited();
    }
    if (progress->at >= progress->commands.size()) {
        wrongOutcome(what + QStringLiteral(": never reached the PLC"));
        progress->ended = true;
        return sent;
    }
    const Slot &slot = slotAt(progress->at++);
    sent.reached = true;
    sent.fault = slot.fault;
    sent.behaviour = slot.behaviour;
    ++sums.faults[sent.fault];
    progress->lineClosed = progress->lineClosed || sent.fault == LineClosed;
    // Near the time-out either may happen, and an answer not taken may have
    // begun by the deadline; nothing after it in the call can fail, so the
    // call's own end tells which.
    const LineModel::Reply reply = LineModel::replyTo(sent.fault);
    sent.answered = reply == LineModel::InTime || (reply == LineModel::Either && progress->device.isEmpty());
    progress->cause.cameBack(sent.fault, sent.answered, QString());
    if (reply == LineModel::Either && !sent.answered && CauseModel::namesCutOff(progress->device))
        progress->cause.cutOff();
    if (sent.answered) {
        line.answered(sent.fault);
    } else {
        line.timedOut();
        progress->ended = true;
    }
    return sent;
}

// The status read at the cursor when the driver does not know whether the
// line echoes, and none when it does; then the marker. False when either
// got nothing back in time, which ends the call.
bool Soak::syncWentOut(Progress *progress, const QString &what)
{
    const bool due = line.statusReadDue();
    if (progress->atStatusRead()) {
        if (!due)
            wrongOutcome(what + QStringLiteral(": a status read, though the driver knew whether the line echoes"));
        if (!statusReadWentOut(progress, what))
            return false;
    } else if (due) {
        wrongOutcome(what + QStringLiteral(": a marker with no status read before it, though the driver did not "
                                           "know whether the line echoes"));
    }
    if (!progress->atMarker()) {
        wrongOutcome(what + QStringLiteral(": no marker after the status read that was answered"));
        progress->ended = true;
        return false;
    }
    return markerWentOut(progress, what);
}

// The status read at the cursor, with what its fault does to its answer;
// false when none came that the driver takes.
bool Soak::statusReadWentOut(Progress *progress, const QString &what)
{
    checkStatusRead(progress->commands.at(progress->at), what);
    const int fault = slotAt(progress->at++).fault;
    ++sums.statusReads;
    ++sums.statusReadFaults[fault];
    progress->lineClosed = progress->lineClosed || fault == LineClosed;
    const bool answered = line.statusReadSent(fault);
    progress->cause.cameBack(fault, answered, QString());
    progress->ended = progress->ended || !answered;
    return answered;
}

// The marker at the cursor, with what its fault does to its copy; false
// when the copy did not come back, which ends the call.
bool Soak::markerWentOut(Progress *progress, const QString &what)
{
    checkMarker(progress->commands.at(progress->at), what);
    const Slot &slot = slotAt(progress->at++);
    ++sums.markers;
    ++sums.markerFaults[slot.fault];
    progress->lineClosed = progress->lineClosed || slot.fault == LineClosed;
    const bool back = line.markerSent(slot.fault);
    progress->cause.cameBack(slot.fault, back,
                             slot.fault == ErrorEndCode ? markerRefusal(slot.behaviour.endCode) : QString());
    progress->ended = progress->ended || !back;
    return back;
}

// To the call's unit, with no parameter and a sound FCS.
void Soak::checkStatusRead(const QByteArray &frame, const QString &what)
{
    if (frame != statusReadFrame())
        wrongOutcome(what + QStringLiteral(": malformed status read '%1'").arg(QString::fromLatin1(frame.toPercentEncoding())));
}

// To the call's unit, eight characters of 0-9 and A-Z drawn anew for each
// marker, and a sound FCS.
void Soak::checkMarker(const QByteArray &frame, const QString &what)
{
    const QByteArray text = frame.mid(markerTextAt, markerTextLength);
    bool sound = frame.size() == markerLength && frame.startsWith("@00TS") && frame.endsWith("*\r");
    for (char c : text)
        sound = sound && std::strchr(markerAlphabet, c) && c != '\0';
    const QByteArray fcs = fcsText(frame.left(markerTextAt + markerTextLength));
    if (!sound || frame.mid(markerTextAt + markerTextLength, 2) != fcs)
        wrongOutcome(what + QStringLiteral(": malformed marker '%1'").arg(QString::fromLatin1(frame.toPercentEncoding())));
    else if (text == lastMarker)
        wrongOutcome(what + QStringLiteral(": marker text '%1' the same as the last one's").arg(QString::fromLatin1(text)));
    lastMarker = text;
}

void Soak::expectUntouched(const QString &what, const char *how, const QString &value, const QString &error,
                           const QString &valueBefore)
{
    if (value != valueBefore || !error.isEmpty())
        wrongOutcome(what + QStringLiteral(": %1, yet touched: '%2' '%3'").arg(QLatin1String(how), value, error));
}

// --- Read calls ---

void Soak::readCall()
{
    ++sums.readCalls;
    const QList<Planned> items = plannedItems(&Soak::plannedRead);
    LogList list = startCall("read", items);
    QList<QByteArray> commands;
    const int result = call(&list, false, &commands);
    checkReads(items, list, result, commands);
}

Soak::Planned Soak::plannedRead(int index)
{
    Planned p;
    p.kind = Planned::Read;
    QString address;
    const int roll = int(random() % 100);
    if (roll < 8) {
        p.kind = Planned::ReadSkipped;
        p.dataType = NotRead;
        placeItem(&p, 1);
        address = addressText(p.designator, p.word, false, 0);
    } else if (roll < 13) {
        p.kind = Planned::Refused;
        p.dataType = pickType(readTypes, readTypeCount);
        address = QString::fromLatin1(badAddresses[random() % (sizeof badAddresses / sizeof badAddresses[0])]);
    } else {
        // Codes that name no type ask for no words: refused before anything is sent.
        p.dataType = roll < 17 ? namelessCode() : pickType(readTypes, readTypeCount);
        if (roll < 17)
            p.kind = Planned::Refused;
        placeItem(&p, wordsOf(p.dataType));
        if (p.dataType == Bool)
            p.bit = int(random() % 16);
        address = addressText(p.designator, p.word, p.dataType == Bool && (p.bit != 0 || random() % 2), p.bit);
    }
    setItem(&p, index, address, Unset);
    return p;
}

void Soak::checkReads(const QList<Planned> &items, const LogList &list, int result,
                      const QList<QByteArray> &commands)
{
    Progress progress(list.device.lastError, commands);
    for (int i = 0; i < items.size(); ++i)
        checkRead(items.at(i), list.items.at(i), &progress);
    // However a read call ends early, it ends as a time-out.
    if (progress.ended)
        progress.endError = ReadTimeoutText;
    endCall("read", &progress, {}, result);
}

void Soak::checkRead(const Planned &p, const DataItem &got, Progress *progress)
{
    const QString value = got.values.value(Value);
    const QString error = got.item.lastError;
    const QString what = QStringLiteral("read of '%1' as type %2").arg(addressOf(p)).arg(p.dataType);
    // Whatever the line did, a value that reaches the host is the PLC's.
    if (value != Unset && p.kind == Planned::Read)
        checkReadValue(p, value, what);
    if (progress->ended || p.kind == Planned::ReadSkipped) {
        expectUntouched(what, "not read", value, error, Unset);
        return;
    }
    if (p.kind == Planned::Refused) {
        const QString refusal = wordsOf(p.dataType) == 0 ? DataInvalidText : AddressInvalidText;
        if (value != Unset || error != refusal)
            wrongOutcome(what + QStringLiteral(": refused item gave '%1' '%2'").arg(value, error));
        return;
    }
    const Sent sent = nextCommand(progress, what);
    const QString how = what + QStringLiteral(" (%1)").arg(QLatin1String(LineModel::faultName(sent.fault)));
    if (!sent.reached) {
        expectUntouched(how, "not sent after the marker before it", value, error, Unset);
        return;
    }
    if (sent.answered) {
        checkReadAnswer(sent, value, error, how);
        return;
    }
    expectUntouched(how, "timed out", value, error, Unset);
}

void Soak::checkReadValue(const Planned &p, const QString &value, const QString &what)
{
    const QByteArray data = plcData(p.designator, p.word, qMax(p.words, 1));
    const QString expected = QString::fromUtf8(p.dataType == Bool ? oracle::bitRendering(data, p.bit)
                                                                  : oracle::rendering(data, p.dataType));
    if (value != expected)
        wrongValue(what + QStringLiteral(": stored '%1', the PLC holds '%2' (%3)")
                              .arg(value, expected, QString::fromLatin1(data)));
}

// A read whose command was answered in time.
void Soak::checkReadAnswer(const Sent &sent, const QString &value, const QString &error, const QString &what)
{
    const QString expectedText = expectedError(sent);
    if (expectedText.isEmpty() ? (value == Unset || !error.isEmpty()) : (value != Unset || error != expectedText))
        wrongOutcome(what + QStringLiteral(": gave '%1' '%2', expected error '%3'").arg(value, error, expectedText));
}

// Empty when the read must store the PLC's value, or the write must have
// been done: noise before the answer is the line's and is dropped.
QString Soak::expectedError(const Sent &sent)
{
    if (sent.fault == CorruptFcs)
        return FcsErrorText;
    if (sent.fault == ErrorEndCode)
        return endCodeText(sent.behaviour.endCode);
    return QString();
}

// --- Write calls ---

void Soak::writeCall()
{
    ++sums.writeCalls;
    const QList<Planned> items = plannedItems(&Soak::plannedWrite);
    LogList list = startCall("write", items);
    QList<QByteArray> commands;
    const int result = call(&list, true, &commands);
    checkWrites(items, list, result, commands);
}

Soak::Planned Soak::plannedWrite(int index)
{
    Planned p;
    QString address;
    QString text;
    const int roll = int(random() % 100);
    if (roll < 20)
        planBitWrite(&p, &address, &text);
    else
        planWordWrite(&p, roll, &address, &text);
    setItem(&p, index, address, text);
    return p;
}

void Soak::planBitWrite(Planned *p, QString *address, QString *text)
{
    p->dataType = Bool;
    const int sub = int(random() % 10);
    p->bit = int(random() % 16);
    if (sub == 0) {
        p->kind = Planned::BitValueRefused;
        placeItem(p, 1);
        *text = random() % 2 ? QStringLiteral("2") : QStringLiteral("-1");
        *address = addressText(p->designator, p->word, true, p->bit);
    } else if (sub == 1) {
        // A bit above 15 names no bit of its word.
        p->kind = Planned::BitRefused;
        *text = QStringLiteral("1");
        *address = addressText('D', int(random() % lowWords), true, 16 + int(random() % 50));
    } else {
        p->kind = Planned::BitWrite;
        placeItem(p, 1);
        p->bitValue = int(random() % 2);
        *text = QString::number(p->bitValue);
        *address = addressText(p->designator, p->word, p->bit != 0 || random() % 2, p->bit);
    }
}

// roll, from 20 to 99, picks the kind of item.
void Soak::planWordWrite(Planned *p, int roll, QString *address, QString *text)
{
    p->dataType = pickType(wordTypes, wordTypeCount);
    p->kind = roll < 32 ? Planned::Refused : Planned::WordWrite;
    if (roll < 28) {
        placeItem(p, wordsOf(p->dataType));
        *text = values.refused(p->dataType);
        *address = addressText(p->designator, p->word, false, 0);
    } else if (roll < 31) {
        p->badAddress = true;
        *text = values.valid(p->dataType).text;
        *address = random() % 2 ? QStringLiteral("QQ1") : QStringLiteral("DM10000");
    } else if (roll < 32) {
        p->dataType = namelessCode();
        placeItem(p, 1);
        *text = QStringLiteral("1");
        *address = addressText(p->designator, p->word, false, 0);
    } else {
        const ValueMaker::Value v = values.valid(p->dataType);
        placeItem(p, v.words.size());
        p->newWords = v.words;
        *text = v.text;
        *address = addressText(p->designator, p->word, false, 0);
    }
}

void Soak::checkWrites(const QList<Planned> &items, const LogList &list, int result,
                       const QList<QByteArray> &commands)
{
    Progress progress(list.device.lastError, commands);
    // What each touched word may hold now: a write answered with "00" must
    // be there; one whose answer was lost may or may not have arrived.
    PossibleWords possible;
    for (int i = 0; i < items.size(); ++i)
        checkWrite(items.at(i), list.items.at(i), &progress, &possible);
    endCall("write", &progress, possible, result);
}

void Soak::checkWrite(const Planned &p, const DataItem &got, Progress *progress, PossibleWords *possible)
{
    const QString value = got.values.value(Value);
    const QString error = got.item.lastError;
    const QString what = QStringLiteral("write of '%1' to '%2' as type %3")
                             .arg(p.item.values.value(Value), addressOf(p))
                             .arg(p.dataType);
    if (progress->ended) {
        expectNotWritten(what, error, value, p.item.values.value(Value));
        return;
    }
    if (checkedAsRefused(p, value, error, what))
        return;
    WordChange change;
    if (p.kind == Planned::BitWrite) {
        if (!checkBitRead(error, what, progress))
            return;
        change = bitChange(p, possible);
    } else {
        change = wordChange(p);
    }
    checkWordWrite(error, what, change, progress, possible);
}

// An item after the end of a call that ended early: never sent, and it says so.
void Soak::expectNotWritten(const QString &what, const QString &error, const QString &valueAfter,
                            const QString &valueBefore)
{
    if (error != NotWrittenText || valueAfter != valueBefore)
        wrongOutcome(what + QStringLiteral(": after the call's end gave '%1' '%2'").arg(valueAfter, error));
}

// Items the driver must refuse before sending anything; false for others.
bool Soak::checkedAsRefused(const Planned &p, const QString &value, const QString &error, const QString &what)
{
    switch (p.kind) {
    case Planned::Refused:
        if (!error.startsWith(QLatin1String("System: ")) || (p.badAddress && error != AddressInvalidText))
            wrongOutcome(what + QStringLiteral(": refusal gave '%1'").arg(error));
        return true;
    case Planned::BitRefused:
        if (error != AddressInvalidText)
            wrongOutcome(what + QStringLiteral(": refusal gave '%1'").arg(error));
        return true;
    case Planned::BitValueRefused:
        if (value != QLatin1String("0") || error != InvalidBooleanText)
            wrongOutcome(what + QStringLiteral(": invalid bit value gave '%1' '%2'").arg(value, error));
        return true;
    default:
        return false;
    }
}

// The read of the word that a bit write starts with; true when the write of
// the changed word must follow. Without the word, or without the marker
// before its read, the call ends with nothing written.
bool Soak::checkBitRead(const QString &error, const QString &what, Progress *progress)
{
    const Sent sent = nextCommand(progress, what + QStringLiteral(" (read of the word)"));
    const QString how = what + QStringLiteral(" (read of the word: %1)").arg(QLatin1String(LineModel::faultName(sent.fault)));
    if (!sent.reached || !sent.answered) {
        if (error != NotWrittenText)
            wrongOutcome(how + QStringLiteral(": no word, yet '%1'").arg(error));
        progress->endError = ReadTimeoutText;
        return false;
    }
    const QString refusal = expectedError(sent);
    if (refusal.isEmpty())
        return true;
    if (error != refusal)
        wrongOutcome(how + QStringLiteral(": refused read of the word gave '%1', expected '%2'").arg(error, refusal));
    return false;
}

// The word a bit write writes back: any the word may have held, with the bit set or cleared.
Soak::WordChange Soak::bitChange(const Planned &p, PossibleWords *possible) const
{
    const int at = cell(p.designator, p.word);
    const quint16 mask = quint16(1u << p.bit);
    QSet<quint16> changed;
    for (quint16 word : possibleAt(possible, at))
        changed.insert(p.bitValue ? quint16(word | mask) : quint16(word & ~mask));
    WordChange change;
    change.cells.append(at);
    change.written.append(changed);
    return change;
}

// The words of a word write that lie inside the area.
Soak::WordChange Soak::wordChange(const Planned &p)
{
    WordChange change;
    for (int w = 0; w < p.newWords.size(); ++w) {
        const int at = cell(p.designator, p.word + w);
        if (at >= 0) {
            change.cells.append(at);
            change.written.append(QSet<quint16>{p.newWords.at(w)});
        }
    }
    return change;
}

// The write command of a word write, or the one that ends a bit write. Its
// frame sent and unanswered, the write may have arrived: the call ends,
// still served, and the item says it was not confirmed.
void Soak::checkWordWrite(const QString &error, const QString &what, const WordChange &change, Progress *progress,
                          PossibleWords *possible)
{
    const Sent sent = nextCommand(progress, what);
    const QString how = what + QStringLiteral(" (%1)").arg(QLatin1String(LineModel::faultName(sent.fault)));
    if (!sent.reached) {
        if (error != NotWrittenText)
            wrongOutcome(how + QStringLiteral(": not sent after the marker before it, yet '%1'").arg(error));
        progress->endError = ReadTimeoutText;
        return;
    }
    if (sent.answered) {
        checkWriteAnswer(sent, error, how, change, possible);
        return;
    }
    if (error != WriteNotConfirmedText)
        wrongOutcome(how + QStringLiteral(": write timed out with '%1'").arg(error));
    progress->endError = WriteTimeoutText;
    mayHaveArrived(change, possible);
}

void Soak::checkWriteAnswer(const Sent &sent, const QString &error, const QString &what, const WordChange &change,
                            PossibleWords *possible)
{
    const QString expected = expectedError(sent);
    if (error != expected)
        wrongOutcome(what + QStringLiteral(": gave '%1', expected '%2'").arg(error, expected));
    if (error.isEmpty()) {
        for (int w = 0; w < change.cells.size(); ++w)
            possibleAt(possible, change.cells.at(w)) = change.written.at(w);
        return;
    }
    // A refusal by the line may come after the write was done.
    mayHaveArrived(change, possible);
}

// The word as the soak knew it, until a write of this call changes it.
QSet<quint16> &Soak::possibleAt(PossibleWords *possible, int at) const
{
    if (!possible->contains(at))
        possible->insert(at, {model.at(at)});
    return (*possible)[at];
}

// A write whose answer was lost or refused may still have been executed.
void Soak::mayHaveArrived(const WordChange &change, PossibleWords *possible) const
{
    for (int w = 0; w < change.cells.size(); ++w)
        possibleAt(possible, change.cells.at(w)).unite(change.written.at(w));
}

void Soak::checkMemory(const PossibleWords &possible, bool everyWord)
{
    for (auto it = possible.constBegin(); it != possible.constEnd(); ++it) {
        const char designator = areaDesignators[it.key() / wordsPerArea];
        const int word = it.key() % wordsPerArea;
        const quint16 actual = plc->word(designator, word);
        if (!it.value().contains(actual)) {
            QStringList allowed;
            for (quint16 v : it.value())
                allowed.append(QString::number(v, 16));
            wrongValue(QStringLiteral("%1%2 holds %3 after the write, expected one of %4")
                           .arg(designator).arg(word).arg(actual, 0, 16).arg(allowed.join(QLatin1Char(' '))));
        }
        model[it.key()] = actual;
    }
    const auto unchanged = [&](int at) {
        if (possible.contains(at))
            return;
        const char designator = areaDesignators[at / wordsPerArea];
        const quint16 actual = plc->word(designator, at % wordsPerArea);
        if (actual != model.at(at)) {
            wrongValue(QStringLiteral("%1%2 changed from %3 to %4, though no write touched it")
                           .arg(designator).arg(at % wordsPerArea).arg(model.at(at), 0, 16).arg(actual, 0, 16));
            model[at] = actual;
        }
    };
    if (everyWord) {
        for (int at = 0; at < model.size(); ++at)
            unchanged(at);
    } else {
        for (int at : hotCells)
            unchanged(at);
    }
}

// The next call after the PLC hung the line up: its name is gone, and so
// is the link to it.
void Soak::deadLineCall()
{
    QFile::remove(linkPath);
    ++sums.deadLineCalls;
    lastCall = thisCall;
    thisCall = QStringLiteral("read or write on the vanished line ") + linkPath;
    LogList list = deviceList(linkPath);
    DataItem item;
    item.item.name = QStringLiteral("item on a dead line");
    item.item.properties[QStringLiteral("address")] = QStringLiteral("DM1");
    item.item.properties[QStringLiteral("data_type")] = QString::number(Int16);
    item.values[Value] = Unset;
    list.items.append(item);
    QList<QByteArray> commands;
    const int result = call(&list, random() % 2 == 0, &commands);
    if (result != 0 || list.device.lastError != QLatin1String("Error initializing serial port")
        || list.items.at(0).values.value(Value) != Unset || !list.items.at(0).item.lastError.isEmpty())
        wrongOutcome(QStringLiteral("call on the vanished line gave %1 '%2'").arg(result).arg(list.device.lastError));
    if (callMs > timeoutMs + 200)
        wrongOutcome(QStringLiteral("call on the vanished line took %1 ms").arg(callMs));
}

void Soak::restartPlc()
{
    if (!startPlc())
        std::exit(2);
    ++sums.plcRestarts;
}
