#include "tests/soak/soak.h"

#include "addressing/datatypes.h"
#include "host/hostmonitor.h"
#include "tests/fuzz/oracle.h" // the independent rendering of data words
#include "tests/support/deviceonline.h"
#include "tests/support/loadplugin.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <thread>

#include <unistd.h>

namespace {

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
// that nothing planned for one call is left over for the next.
const int planWindow = 2 * maxItems + 1;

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
    const char *text;
};

const EndCodeText injectedEndCodes[] = {
    {"01", " PLC: Execution was not possible because the PLC is in RUN mode. Change the PLC mode."},
    {"14", " PLC: Command format error."},
    {"15", " PLC: An incorrect data area designation was made for READ or WRITE."},
    {"A3", " PLC: Aborted due to FCS checksum error in transmit data."},
};

const QString FcsErrorText = QStringLiteral(" PLC: FCS error.");
const QString AreaErrorText = QStringLiteral(" PLC: An incorrect data area designation was made for READ or WRITE.");
const QString AddressInvalidText = QStringLiteral("System: Address is invalid ");
const QString DataInvalidText = QStringLiteral("System: Data provided  invalid");
const QString InvalidBooleanText = QStringLiteral("System: Invalid boolean value");
// The device errors of a call that timed out: on a read command (a read, or
// the read of the word a bit write starts with), or on a write command.
const QString ReadTimeoutText = QStringLiteral("Timeout");
const QString WriteTimeoutText = QStringLiteral("Timeout reading");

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

bool answerExpected(int fault)
{
    return fault == Soak::NoFault || fault == Soak::LateInTime || fault == Soak::InPieces
        || fault == Soak::LateNearTimeout || fault == Soak::Repeated || fault == Soak::MisfitThenAnswer;
}

bool neverAnswered(int fault)
{
    return fault == Soak::LateAfterTimeout || fault == Soak::Silence || fault == Soak::LineClosed
        || fault == Soak::Misfit;
}

// Faults after which the line carries something that is not an answer.
bool troublesTheLine(int fault)
{
    return fault == Soak::Repeated || fault == Soak::Misfit || fault == Soak::MisfitThenAnswer
        || fault == Soak::CorruptFcs || fault == Soak::GarbageBefore;
}

bool mayTimeOut(int fault)
{
    return neverAnswered(fault) || fault == Soak::LateNearTimeout;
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

QString endCodeText(const QByteArray &code)
{
    for (const EndCodeText &row : injectedEndCodes) {
        if (code == row.code)
            return QString::fromUtf8(row.text);
    }
    return QString();
}

} // namespace

const char *Soak::faultName(int fault)
{
    static const char *const names[FaultKinds] = {
        "none", "late answer in time", "late answer near the time-out", "late answer after the time-out",
        "answer in pieces", "corrupt FCS", "silence", "garbage before the answer", "error end code",
        "line closed mid-answer", "answer sent twice", "answer that does not fit",
        "answer that does not fit, then the answer",
    };
    return fault >= 0 && fault < FaultKinds ? names[fault] : "?";
}

Soak::Soak(quint64 seed, int timeoutMs)
    : random(seed), values(&random), timeoutMs(timeoutMs), model(int(sizeof areaDesignators - 1) * wordsPerArea, 0)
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
    plc.reset(new SimulatedPlc(0));
    if (!plc->start()) {
        std::fprintf(stderr, "soak: cannot start the simulated PLC: %s\n", qPrintable(plc->errorText()));
        return false;
    }
    plcCommandsBefore = 0;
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
    for (const Planned &p : items) {
        QStringList faults;
        for (int fault : p.faults)
            faults.append(QLatin1String(faultName(fault)));
        parts.append(QStringLiteral("'%1' type %2 value '%3' [%4]")
                         .arg(addressOf(p))
                         .arg(p.dataType)
                         .arg(p.item.values.value(Value), faults.join(QStringLiteral(", "))));
    }
    return QLatin1String(kind) + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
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
    return deviceOnLine(QStringLiteral("soak plc"), path, QString::number(timeoutMs), LineFraming::EightNoneTwo);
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
// multi-word item that runs past the area's end.
void Soak::placeItem(Planned *p, int words)
{
    // The areas a real PLC serves with the driver's headers: FX (RX) is
    // answered "IC", as a real PLC answers it.
    static const char served[] = "RHALTD#$%";
    p->designator = served[random() % quint64(sizeof served - 1)];
    p->words = words;
    const int span = qMax(words, 1);
    if (span > 1 && random() % 20 == 0) {
        p->beyondArea = true;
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

int Soak::pickFault(bool determinate)
{
    if (random() % 4 != 0)
        return NoFault;
    for (;;) {
        const int fault = 1 + int(random() % quint64(FaultKinds - 1));
        // Garbage may or may not be read through, so after it the driver may
        // or may not go on to the bit write: the plan could not tell which.
        if (!determinate && fault == GarbageBefore)
            continue;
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
        return p.beyondArea ? noData : noData + 4 * p.words;
    if (p.kind == Planned::BitWrite && command == 0)
        return noData + 4;
    return noData;
}

// Gives every command the items will send its fault, and the PLC its
// behaviour for each.
void Soak::plan(QList<Planned> *items)
{
    const int base = plc->commandCount();
    int index = 0;
    plannedTroubles = 0;
    for (Planned &p : *items) {
        int commands = 0;
        switch (p.kind) {
        case Planned::Read:
        case Planned::WordWrite: commands = 1; break;
        case Planned::BitWrite: commands = 2; break;
        default: break;
        }
        for (int c = 0; c < commands; ++c) {
            const int fault = pickFault(!(p.kind == Planned::BitWrite && c == 0));
            p.faults.append(fault);
            const bool withData = (p.kind == Planned::Read && p.words > 0 && !p.beyondArea)
                || (p.kind == Planned::BitWrite && c == 0);
            p.behaviours.append(behaviourFor(fault, answerLength(p, c), withData));
            plannedTroubles += troublesTheLine(fault) ? 1 : 0;
            plc->setBehaviourFor(base + index++, p.behaviours.last());
            // A refused read of the word leaves nothing to write back.
            if (p.kind == Planned::BitWrite && c == 0 && (fault == CorruptFcs || fault == ErrorEndCode))
                break;
        }
    }
    for (; index < planWindow; ++index)
        plc->setBehaviourFor(base + index, SimulatedPlc::Behaviour());
}

int Soak::call(LogList *list, bool write, int *served)
{
    const QString port = list->device.properties.value(QStringLiteral("serial_port"));
    HostMonitor::clear();
    const int before = plc->commandCount();
    QElapsedTimer timer;
    timer.start();
    const int result = write ? plugin->writeData(list) : plugin->readData(list);
    const qint64 elapsedMs = timer.elapsed();
    *served = plc->commandCount() - before;
    ++sums.calls;
    sums.items += list->items.size();
    sums.commands += *served;

    const QList<HostMonitor::LockEvent> events = HostMonitor::lockEvents();
    if (events.size() != 2 || !events.at(0).locked || events.at(1).locked || events.at(0).name != port
        || events.at(1).name != port || HostMonitor::heldLocks(port) != 0)
        wrongOutcome(QStringLiteral("the line's lock was not taken and given back exactly once"));
    HostMonitor::clear();

    // No command waits longer than the time-out; after trouble the line may
    // take up to two more to fall silent, and a call that failed one more.
    const qint64 allowedMs = qint64(*served) * (timeoutMs + 50) + qint64(plannedTroubles) * 2 * timeoutMs
        + timeoutMs + 200;
    if (elapsedMs > allowedMs)
        wrongOutcome(QStringLiteral("the call took %1 ms for %2 commands").arg(elapsedMs).arg(*served));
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
LogList Soak::startCall(const char *kind, QList<Planned> *items)
{
    plan(items);
    lastCall = thisCall;
    thisCall = describe(kind, *items);
    LogList list = deviceList(plc->devicePath());
    for (const Planned &p : *items)
        list.items.append(p.item);
    return list;
}

void Soak::endCall(const char *kind, const Progress &progress, const PossibleWords &possible)
{
    if (progress.sent != progress.served)
        wrongOutcome(QStringLiteral("%1: %2 commands reached the PLC, %3 expected")
                         .arg(QLatin1String(kind)).arg(progress.served).arg(progress.sent));
    checkMemory(possible, false);
    if (progress.timedOut)
        afterTimeout(progress.last);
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
    QList<Planned> items = plannedItems(&Soak::plannedRead);
    LogList list = startCall("read", &items);
    int served = 0;
    const int result = call(&list, false, &served);
    checkReads(items, list, result, served);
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

void Soak::checkReads(const QList<Planned> &items, const LogList &list, int result, int served)
{
    Progress progress(list.device.lastError, served);
    progress.timedOut = progress.device == ReadTimeoutText;
    if (!progress.timedOut && !progress.device.isEmpty())
        wrongOutcome(QStringLiteral("read: device error ") + progress.device);
    if (result != (progress.timedOut ? 0 : 1))
        wrongOutcome(QStringLiteral("read returned %1 with device error '%2'").arg(result).arg(progress.device));
    for (int i = 0; i < items.size(); ++i)
        checkRead(items.at(i), list.items.at(i), &progress);
    endCall("read", progress, {});
}

void Soak::checkRead(const Planned &p, const DataItem &got, Progress *progress)
{
    const QString value = got.values.value(Value);
    const QString error = got.item.lastError;
    const QString what = QStringLiteral("read of '%1' as type %2 (%3)")
                             .arg(addressOf(p))
                             .arg(p.dataType)
                             .arg(QLatin1String(faultName(p.faults.value(0, NoFault))));
    // Whatever the line did, a value that reaches the host is the PLC's.
    if (value != Unset && p.kind == Planned::Read)
        checkReadValue(p, value, what);
    if (!progress->reached() || p.kind == Planned::ReadSkipped) {
        expectUntouched(what, "not read", value, error, Unset);
        return;
    }
    if (p.kind == Planned::Refused) {
        const QString refusal = wordsOf(p.dataType) == 0 ? DataInvalidText : AddressInvalidText;
        if (value != Unset || error != refusal)
            wrongOutcome(what + QStringLiteral(": refused item gave '%1' '%2'").arg(value, error));
        return;
    }
    const int fault = p.faults.at(0);
    const bool timedOutHere = progress->next();
    ++sums.faults[fault];
    if (!timedOutHere) {
        checkReadAnswer(p, fault, value, error, what);
        return;
    }
    if (!mayTimeOut(fault))
        wrongOutcome(what + QStringLiteral(": timed out, though the PLC answered in time"));
    expectUntouched(what, "timed out", value, error, Unset);
    progress->last = p.behaviours.at(0);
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

// A read whose command was answered, or never was though the call went on.
void Soak::checkReadAnswer(const Planned &p, int fault, const QString &value, const QString &error,
                           const QString &what)
{
    if (neverAnswered(fault)) {
        wrongOutcome(what + QStringLiteral(": answered, though the PLC never answered in time"));
        return;
    }
    if (fault == GarbageBefore) {
        // Read through the noise or refused; never neither, never both.
        if ((value == Unset) == error.isEmpty())
            wrongOutcome(what + QStringLiteral(": after garbage '%1' '%2'").arg(value, error));
        return;
    }
    const QString expectedError = expectedReadError(p, fault);
    if (expectedError.isEmpty() ? (value == Unset || !error.isEmpty()) : (value != Unset || error != expectedError))
        wrongOutcome(what + QStringLiteral(": gave '%1' '%2', expected error '%3'").arg(value, error, expectedError));
}

// Empty when the read must store the PLC's value.
QString Soak::expectedReadError(const Planned &p, int fault)
{
    if (fault == CorruptFcs)
        return FcsErrorText;
    if (fault == ErrorEndCode)
        return endCodeText(p.behaviours.at(0).endCode);
    if (p.beyondArea)
        return AreaErrorText;
    return QString();
}

// --- Write calls ---

void Soak::writeCall()
{
    ++sums.writeCalls;
    QList<Planned> items = plannedItems(&Soak::plannedWrite);
    LogList list = startCall("write", &items);
    int served = 0;
    const int result = call(&list, true, &served);
    checkWrites(items, list, result, served);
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

void Soak::checkWrites(const QList<Planned> &items, const LogList &list, int result, int served)
{
    Progress progress(list.device.lastError, served);
    const bool bitReadTimedOut = progress.device == ReadTimeoutText;
    progress.timedOut = progress.device == WriteTimeoutText || bitReadTimedOut;
    if (!progress.timedOut && !progress.device.isEmpty())
        wrongOutcome(QStringLiteral("write: device error ") + progress.device);
    if (result != (bitReadTimedOut ? 0 : 1))
        wrongOutcome(QStringLiteral("write returned %1 with device error '%2'").arg(result).arg(progress.device));
    // What each touched word may hold now: a write answered with "00" must
    // be there; one whose answer was lost may or may not have arrived.
    PossibleWords possible;
    for (int i = 0; i < items.size(); ++i)
        checkWrite(items.at(i), list.items.at(i), &progress, &possible);
    endCall("write", progress, possible);
}

void Soak::checkWrite(const Planned &p, const DataItem &got, Progress *progress, PossibleWords *possible)
{
    const QString value = got.values.value(Value);
    const QString error = got.item.lastError;
    QString faults;
    for (int fault : p.faults)
        faults += QLatin1String(faultName(fault)) + QStringLiteral("; ");
    const QString what = QStringLiteral("write of '%1' to '%2' as type %3 (%4)")
                             .arg(p.item.values.value(Value), addressOf(p))
                             .arg(p.dataType)
                             .arg(faults);
    if (!progress->reached()) {
        expectUntouched(what, "not written", value, error, p.item.values.value(Value));
        return;
    }
    if (checkedAsRefused(p, value, error, what))
        return;
    WordChange change;
    int fault = p.faults.at(0);
    if (p.kind == Planned::BitWrite) {
        if (!checkBitRead(p, error, what, progress))
            return;
        change = bitChange(p, possible);
        fault = p.faults.at(1);
    } else {
        change = wordChange(p);
    }
    checkWordWrite(p, fault, error, what, change, progress, possible);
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
// the changed word must follow.
bool Soak::checkBitRead(const Planned &p, const QString &error, const QString &what, Progress *progress)
{
    const int fault = p.faults.at(0);
    const bool timedOutHere = progress->next();
    ++sums.faults[fault];
    if (timedOutHere) {
        if (!mayTimeOut(fault) || progress->device != ReadTimeoutText || !error.isEmpty())
            wrongOutcome(what + QStringLiteral(": read of the word timed out with '%1' '%2'")
                                    .arg(progress->device, error));
        progress->last = p.behaviours.at(0);
        return false;
    }
    if (neverAnswered(fault))
        wrongOutcome(what + QStringLiteral(": the word's read was answered, though the PLC never did"));
    if (p.faults.size() == 1) {
        if (error.isEmpty())
            wrongOutcome(what + QStringLiteral(": refused read of the word left no error"));
        return false;
    }
    return true;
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

// The write command of a word write, or the one that ends a bit write.
void Soak::checkWordWrite(const Planned &p, int fault, const QString &error, const QString &what,
                          const WordChange &change, Progress *progress, PossibleWords *possible)
{
    const bool timedOutHere = progress->next();
    ++sums.faults[fault];
    if (!timedOutHere) {
        checkWriteAnswer(p, fault, error, what, change, possible);
        return;
    }
    if (!mayTimeOut(fault) || progress->device != WriteTimeoutText || !error.isEmpty())
        wrongOutcome(what + QStringLiteral(": write timed out with '%1' '%2'").arg(progress->device, error));
    mayHaveArrived(change, possible);
    progress->last = p.behaviours.last();
}

void Soak::checkWriteAnswer(const Planned &p, int fault, const QString &error, const QString &what,
                            const WordChange &change, PossibleWords *possible)
{
    if (neverAnswered(fault))
        wrongOutcome(what + QStringLiteral(": answered, though the PLC never answered in time"));
    const bool mustFail = p.beyondArea || fault == CorruptFcs || fault == ErrorEndCode;
    if (error.isEmpty()) {
        if (mustFail)
            wrongOutcome(what + QStringLiteral(": a refused write was reported as done"));
        for (int w = 0; w < change.cells.size(); ++w)
            possibleAt(possible, change.cells.at(w)) = change.written.at(w);
        return;
    }
    if (!p.beyondArea && answerExpected(fault))
        wrongOutcome(what + QStringLiteral(": failed without cause: '%1'").arg(error));
    if ((fault == CorruptFcs && error != FcsErrorText)
        || (fault == ErrorEndCode && error != endCodeText(p.behaviours.last().endCode)))
        wrongOutcome(what + QStringLiteral(": error '%1'").arg(error));
    if (!p.beyondArea)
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

void Soak::afterTimeout(const SimulatedPlc::Behaviour &last)
{
    if (last.hangUpAfterBytes >= 0) {
        deadLineCall(plc->devicePath());
        restartPlc();
        return;
    }
    // A late answer may still be on its way: the next call starts at once,
    // and must not take it for its own.
}

// The next call on a line whose other end has gone: the port is no longer usable.
void Soak::deadLineCall(const QString &path)
{
    // A new pseudo-terminal of another process may have taken the name.
    if (QFileInfo::exists(path))
        return;
    ++sums.deadLineCalls;
    plannedTroubles = 0;
    lastCall = thisCall;
    thisCall = QStringLiteral("read or write on the vanished line ") + path;
    LogList list = deviceList(path);
    DataItem item;
    item.item.name = QStringLiteral("item on a dead line");
    item.item.properties[QStringLiteral("address")] = QStringLiteral("DM1");
    item.item.properties[QStringLiteral("data_type")] = QString::number(Int16);
    item.values[Value] = Unset;
    list.items.append(item);
    int served = 0;
    const int result = call(&list, random() % 2 == 0, &served);
    if (result != 0 || list.device.lastError != QLatin1String("Error initializing serial port")
        || list.items.at(0).values.value(Value) != Unset || !list.items.at(0).item.lastError.isEmpty())
        wrongOutcome(QStringLiteral("call on the vanished line %1 gave %2 '%3'")
                         .arg(path).arg(result).arg(list.device.lastError));
}

void Soak::restartPlc()
{
    std::unique_ptr<SimulatedPlc> fresh(new SimulatedPlc(0));
    if (!fresh->start()) {
        std::fprintf(stderr, "soak: cannot start a new simulated PLC: %s\n", qPrintable(fresh->errorText()));
        std::exit(2);
    }
    for (int at = 0; at < model.size(); ++at) {
        if (model.at(at) != 0)
            fresh->setWord(areaDesignators[at / wordsPerArea], at % wordsPerArea, model.at(at));
    }
    plc = std::move(fresh);
    ++sums.plcRestarts;
}
