// Exchanges per second and CPU per exchange of the loaded plugin's read and
// write calls against the simulated PLC on a pseudo-terminal, beside the
// floor (the least any master can do on the same line with the same PLC) and
// beside libmodbus's RTU master on the same kind of line. Then the same calls
// with the simulator pacing its answers as a real line would.
//
// Every run is checked after the clock stops: the values read, the words the
// PLC holds after a write, and for the plugin the very frames it sent, which
// must be the floor's ready-made ones byte for byte. A wrong figure is worse
// than none, so a run that did not do the work ends the program.

#include "bench/benchclock.h"
#include "bench/benchframes.h"
#include "bench/benchgoals.h"
#include "bench/benchline.h"
#include "bench/benchplugin.h"
#include "bench/benchspread.h"
#include "bench/floorclient.h"
#include "bench/modbuspeer.h"
#include "tests/support/markers.h"
#include "tests/support/pseudoterminal.h"

#include <QStringList>
#include <QVector>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const int unpacedRounds = 9;
const int pacedRounds = 3;
const int unpacedItems = 1000;
const int bitsPerChar = 11; // start, 7 data, parity, 2 stop

enum class Kind { Read, WriteWord, WriteBit };

struct Work {
    Kind kind;
    int items;
    int firstWord; // each kind has its own words, so no run sees another's leftovers
};

const char *workName(Kind kind)
{
    switch (kind) {
    case Kind::Read: return "read Int16";
    case Kind::WriteWord: return "write Int16";
    case Kind::WriteBit: return "write Bool";
    }
    return "";
}

int exchangesPerItem(Kind kind)
{
    return kind == Kind::WriteBit ? 2 : 1;
}

// --- What each item of a round reads or writes, known to every client ---

// Different in every word and every round, negative as Int16 about half the
// time, so a run that reused an earlier answer would be caught.
quint16 pattern(int item, int round)
{
    return quint16(unsigned(item) * 40503u + unsigned(round) * 7919u + 1u);
}

int bitOf(int item)
{
    return item % 16;
}

// The bit a bit write sets or clears: always the opposite of what the word
// holds, so that the write shows in the PLC's memory.
int bitValueOf(int item, int round)
{
    return ((pattern(item, round) >> bitOf(item)) & 1) ? 0 : 1;
}

quint16 wordBefore(Kind kind, int item, int round)
{
    return kind == Kind::WriteWord ? quint16(~pattern(item, round)) : pattern(item, round);
}

quint16 wordAfter(Kind kind, int item, int round)
{
    if (kind != Kind::WriteBit)
        return pattern(item, round);
    return quint16(pattern(item, round) ^ (1u << bitOf(item)));
}

// --- Host Link frames and the answers a PLC gives them ---

QVector<QByteArray> framesFor(const Work &work, int round)
{
    QVector<QByteArray> frames;
    for (int i = 0; i < work.items; ++i) {
        const int word = work.firstWord + i;
        if (work.kind != Kind::WriteWord)
            frames.append(sealed("@00RD" + wordField(word) + "0001"));
        if (work.kind != Kind::Read)
            frames.append(sealed("@00WD" + wordField(word) + hexWord(wordAfter(work.kind, i, round))));
    }
    return frames;
}

QByteArray answersFor(const Work &work, int round)
{
    QByteArray answers;
    for (int i = 0; i < work.items; ++i) {
        if (work.kind != Kind::WriteWord)
            answers += sealed("@00RD00" + hexWord(wordBefore(work.kind, i, round)));
        if (work.kind != Kind::Read)
            answers += sealed("@00WD00");
    }
    return answers;
}

// --- The simulated PLC's memory before and after a round ---

void prepare(SimulatedPlc &plc, const Work &work, int round)
{
    for (int i = 0; i < work.items; ++i)
        plc.setWord('D', work.firstWord + i, wordBefore(work.kind, i, round));
}

void expectMemory(SimulatedPlc &plc, const Work &work, int round, const char *who)
{
    for (int i = 0; i < work.items; ++i) {
        const quint16 held = plc.word('D', work.firstWord + i);
        if (held != wordAfter(work.kind, i, round))
            failBench(QStringLiteral("%1 %2: D%3 holds %4 after the run").arg(QLatin1String(who),
                      QLatin1String(workName(work.kind))).arg(work.firstWord + i).arg(held));
    }
}

// --- The three masters ---

struct Line {
    SimulatedPlc &plc;
    VemoInterface *plugin;
    ModbusPeer &peer;
};

RunCost runFloor(Line &line, const Work &work, int round)
{
    prepare(line.plc, work, round);
    const QVector<QByteArray> frames = framesFor(work, round);
    QByteArray answers;
    answers.reserve(work.items * 32);
    FloorClient floor(line.plc.devicePath());

    const Stopwatch clock;
    const bool done = floor.open() && floor.exchange(frames, &answers);
    floor.close();
    const RunCost cost = clock.stop();

    if (!done)
        failBench(QStringLiteral("floor: the line failed"));
    if (answers != answersFor(work, round))
        failBench(QStringLiteral("floor: unexpected answers"));
    expectMemory(line.plc, work, round, "floor");
    return cost;
}

DataItem makeItem(const Work &work, int i, int round)
{
    const QString name = QStringLiteral("item %1").arg(i);
    const QString word = QStringLiteral("DM%1").arg(work.firstWord + i);
    if (work.kind == Kind::Read)
        return benchItem(name, word, QStringLiteral("1"));
    if (work.kind == Kind::WriteWord) {
        DataItem item = benchItem(name, word, QStringLiteral("1"));
        item.values[QStringLiteral("value")] = QString::number(qint16(pattern(i, round)));
        return item;
    }
    DataItem item = benchItem(name, word + QStringLiteral(".%1").arg(bitOf(i)), QStringLiteral("0"));
    item.values[QStringLiteral("value")] = QString::number(bitValueOf(i, round));
    return item;
}

LogList listFor(const QString &port, const Work &work, int round)
{
    LogList list = benchDevice(port, QStringLiteral("1000"));
    for (int i = 0; i < work.items; ++i)
        list.items.append(makeItem(work, i, round));
    return list;
}

RunCost runPlugin(Line &line, const Work &work, int round)
{
    prepare(line.plc, work, round);
    LogList list = listFor(line.plc.devicePath(), work, round);
    const int commandsBefore = line.plc.commandCount();

    const Stopwatch clock;
    const int result = work.kind == Kind::Read ? line.plugin->readData(&list) : line.plugin->writeData(&list);
    const RunCost cost = clock.stop();

    if (result != 1 || !list.device.lastError.isEmpty())
        failBench(QStringLiteral("plugin %1: result %2, device error \"%3\"")
                      .arg(QLatin1String(workName(work.kind))).arg(result).arg(list.device.lastError));
    for (int i = 0; i < work.items; ++i) {
        const DataItem &item = list.items.at(i);
        if (!item.item.lastError.isEmpty())
            failBench(QStringLiteral("plugin: item %1: %2").arg(i).arg(item.item.lastError));
        const QString expected = QString::number(qint16(pattern(i, round)));
        if (work.kind == Kind::Read && item.values.value(QStringLiteral("value")) != expected)
            failBench(QStringLiteral("plugin: item %1 read \"%2\", not %3").arg(i)
                          .arg(item.values.value(QStringLiteral("value")), expected));
    }
    expectMemory(line.plc, work, round, "plugin");
    // A new line's first call begins with the driver's status read and marker: not part of the work.
    const QList<QByteArray> sent = withoutMarkers(line.plc.commands().mid(commandsBefore));
    if (sent.toVector() != framesFor(work, round))
        failBench(QStringLiteral("plugin %1: its frames differ from the floor's")
                      .arg(QLatin1String(workName(work.kind))));
    return cost;
}

RunCost runModbus(Line &line, const Work &work, int round)
{
    ModbusPeer &peer = line.peer;
    std::vector<uint16_t> values(size_t(work.items));
    std::vector<int> bits(size_t(work.items));
    std::vector<int> bitValues(size_t(work.items));
    for (int i = 0; i < work.items; ++i) {
        peer.setRegister(work.firstWord + i, wordBefore(work.kind, i, round));
        values[size_t(i)] = work.kind == Kind::WriteWord ? pattern(i, round) : 0;
        bits[size_t(i)] = bitOf(i);
        bitValues[size_t(i)] = bitValueOf(i, round);
    }

    const Stopwatch clock;
    bool done = false;
    switch (work.kind) {
    case Kind::Read: done = modbusReadEach(peer, work.firstWord, work.items, values.data()); break;
    case Kind::WriteWord: done = modbusWriteEach(peer, work.firstWord, work.items, values.data()); break;
    case Kind::WriteBit:
        done = modbusSetBitEach(peer, work.firstWord, work.items, bits.data(), bitValues.data());
        break;
    }
    const RunCost cost = clock.stop();

    if (!done)
        failBench(QStringLiteral("libmodbus %1: %2").arg(QLatin1String(workName(work.kind)),
                                                        QString::fromLocal8Bit(modbus_strerror(errno))));
    for (int i = 0; i < work.items; ++i) {
        const bool right = work.kind == Kind::Read ? values[size_t(i)] == pattern(i, round)
                                                   : peer.reg(work.firstWord + i) == wordAfter(work.kind, i, round);
        if (!right)
            failBench(QStringLiteral("libmodbus %1: register %2 is wrong")
                          .arg(QLatin1String(workName(work.kind))).arg(i));
    }
    return cost;
}

// --- Figures ---

// Mean lateness of absolute sleeps of one period each, as the simulator
// sleeps between the characters of a paced answer.
double meanSleepLatenessUs(long periodNs)
{
    const int sleeps = 500;
    long long deadlineNs = monotonicNs();
    double lateNs = 0;
    for (int i = 0; i < sleeps; ++i) {
        deadlineNs += periodNs;
        sleepUntilNs(deadlineNs);
        lateNs += double(monotonicNs() - deadlineNs);
    }
    return lateNs / sleeps / 1000;
}

// Mean time from the write of one byte on a pty's master side to the return
// of a poll that waits for it on the slave side, the reader having been idle
// for gapNs before each byte: what every exchange pays once for its command
// and once for the last character of its answer, beyond the characters' time.
double meanHandOffUs(long gapNs)
{
    const int bytes = 300;
    PseudoTerminal line;
    if (!line.open(PseudoTerminal::Raw))
        failBench(QStringLiteral("hand-off: no pty: ") + line.errorText());
    const int master = line.masterFd();
    const int slave = line.terminalFd();

    std::atomic<double> sentAt{0};
    double totalSeconds = 0;
    std::thread reader([&] {
        char byte;
        for (int i = 0; i < bytes; ++i) {
            pollfd waiter = {slave, POLLIN, 0};
            if (poll(&waiter, 1, 1000) != 1 || read(slave, &byte, 1) != 1)
                return;
            totalSeconds += monotonicSeconds() - sentAt.load();
        }
    });
    long long deadlineNs = monotonicNs();
    for (int i = 0; i < bytes; ++i) {
        deadlineNs += gapNs;
        sleepUntilNs(deadlineNs);
        sentAt.store(monotonicSeconds());
        if (write(master, "x", 1) != 1)
            break;
    }
    reader.join();
    return totalSeconds / bytes * 1e6;
}

struct Master {
    const char *name;
    std::function<RunCost(Line &, const Work &, int)> run;
};

struct Figures {
    double itemsPerSecond;
    double exchangesPerSecond;
    double masterCpuUsPerExchange;
    double peerCpuUsPerExchange;
};

Figures figuresOf(const std::vector<RunCost> &runs, const Work &work)
{
    const int exchanges = work.items * exchangesPerItem(work.kind);
    std::vector<double> rate, master, peer;
    for (const RunCost &run : runs) {
        rate.push_back(work.items / run.wallSeconds);
        master.push_back(run.masterCpuSeconds * 1e6 / exchanges);
        peer.push_back(run.peerCpuSeconds * 1e6 / exchanges);
    }
    const double items = median(rate);
    return {items, items * exchangesPerItem(work.kind), median(master), median(peer)};
}

// Runs the masters one after another, round after round, so that a change in
// the machine's load falls on all of them alike.
std::vector<Figures> measure(Line &line, const Work &work, const std::vector<Master> &masters, int rounds)
{
    std::vector<std::vector<RunCost>> runs(masters.size());
    for (int round = 0; round < rounds; ++round) {
        for (size_t m = 0; m < masters.size(); ++m) {
            const size_t which = (m + size_t(round)) % masters.size();
            runs[which].push_back(masters[which].run(line, work, round));
        }
    }
    std::vector<Figures> figures;
    for (const std::vector<RunCost> &r : runs)
        figures.push_back(figuresOf(r, work));
    return figures;
}

void unpacedTable(Line &line, Goals *goals)
{
    const std::vector<Master> masters = {
        {"floor: ready frame, read to *CR", runFloor},
        {"plugin (readData / writeData)", runPlugin},
        {"libmodbus RTU, 1 register", runModbus},
    };
    printf("\n== Unpaced pseudo-terminal, simulated PLC; %d items a call, median of %d calls ==\n",
           unpacedItems, unpacedRounds);
    printf("%-12s %-32s %10s %10s %9s %12s %12s\n", "work", "master", "items/s", "exch/s", "of floor",
           "CPU us/exch", "peer us/exch");
    const Work works[] = {{Kind::Read, unpacedItems, 0},
                          {Kind::WriteWord, unpacedItems, 2000},
                          {Kind::WriteBit, unpacedItems, 4000}};
    for (const Work &work : works) {
        const std::vector<Figures> f = measure(line, work, masters, unpacedRounds);
        for (size_t m = 0; m < masters.size(); ++m) {
            printf("%-12s %-32s %10.0f %10.0f %8.1f%% %12.2f %12.2f\n", m == 0 ? workName(work.kind) : "",
                   masters[m].name, f[m].itemsPerSecond, f[m].exchangesPerSecond,
                   100 * f[m].exchangesPerSecond / f[0].exchangesPerSecond, f[m].masterCpuUsPerExchange,
                   f[m].peerCpuUsPerExchange);
        }
        const double ofFloor = f[1].exchangesPerSecond / f[0].exchangesPerSecond;
        goals->check(ofFloor >= 0.80, QStringLiteral("%1: plugin at %2% of the floor's exchanges per second (goal 80%; libmodbus %3%)")
                                          .arg(QLatin1String(workName(work.kind))).arg(100 * ofFloor, 0, 'f', 1)
                                          .arg(100 * f[2].exchangesPerSecond / f[0].exchangesPerSecond, 0, 'f', 1));
        goals->check(f[1].masterCpuUsPerExchange <= f[2].masterCpuUsPerExchange,
                     QStringLiteral("%1: plugin CPU %2 us per exchange, libmodbus %3")
                         .arg(QLatin1String(workName(work.kind))).arg(f[1].masterCpuUsPerExchange, 0, 'f', 2)
                         .arg(f[2].masterCpuUsPerExchange, 0, 'f', 2));
    }
}

void pacedTable(Line &line, int baud, int items, Goals *goals)
{
    const std::vector<Master> masters = {
        {"floor: ready frame, read to *CR", runFloor},
        {"plugin (readData / writeData)", runPlugin},
    };
    const double charSeconds = double(bitsPerChar) / baud;
    const double handOffUs = meanHandOffUs(long(charSeconds * 1e9));
    line.plc.setBaud(baud, bitsPerChar);
    printf("\n== Simulator pacing its answers at %d baud, %d bits a character; %d items a call, median of %d calls ==\n",
           baud, bitsPerChar, items, pacedRounds);
    printf("   paced limit: the answer's characters only, which is what the simulator paces; the command\n"
           "   crosses the pty at once and the answer starts when all of it is in. both ways: the limit if\n"
           "   the command were paced too, as on a real line. est. bound: the paced limit less two pty\n"
           "   hand-offs per exchange (command in, last character out) of %.1f us each, as measured just\n"
           "   before after an idle character time: an estimate of what the line leaves any master, which\n"
           "   the floor's row measures.\n", handOffUs);
    printf("%-12s %-32s %9s %12s %9s %10s %10s %12s\n", "work", "master", "items/s", "paced limit", "of limit",
           "est. bound", "both ways", "CPU us/exch");
    const Work works[] = {{Kind::Read, items, 0}, {Kind::WriteWord, items, 2000}, {Kind::WriteBit, items, 4000}};
    for (const Work &work : works) {
        int answerChars = 0;
        int allChars = 0;
        for (const QByteArray &frame : framesFor(work, 0))
            allChars += frame.size();
        answerChars = answersFor(work, 0).size();
        allChars += answerChars;
        const double pacedLimit = work.items / (answerChars * charSeconds);
        const double lineLimit = work.items / (allChars * charSeconds);
        const double answerSeconds = answerChars * charSeconds;
        const double handOffSeconds = work.items * exchangesPerItem(work.kind) * 2 * handOffUs * 1e-6;
        const double bound = answerSeconds / (answerSeconds + handOffSeconds);

        const std::vector<Figures> f = measure(line, work, masters, pacedRounds);
        for (size_t m = 0; m < masters.size(); ++m) {
            printf("%-12s %-32s %9.2f %12.2f %8.1f%% %9.1f%% %10.2f %12.2f\n", m == 0 ? workName(work.kind) : "",
                   masters[m].name, f[m].itemsPerSecond, pacedLimit, 100 * f[m].itemsPerSecond / pacedLimit,
                   100 * bound, lineLimit, f[m].masterCpuUsPerExchange);
        }
        goals->check(f[1].itemsPerSecond >= 0.97 * pacedLimit,
                     QStringLiteral("%1 at %2 baud: plugin at %3% of the paced limit (goal 97%; floor %4%, "
                                    "est. bound %5%)")
                         .arg(QLatin1String(workName(work.kind))).arg(baud)
                         .arg(100 * f[1].itemsPerSecond / pacedLimit, 0, 'f', 1)
                         .arg(100 * f[0].itemsPerSecond / pacedLimit, 0, 'f', 1)
                         .arg(100 * bound, 0, 'f', 1));
    }
    line.plc.setBaud(0);
}

} // namespace

int main()
{
    // What the timer slack costs the simulator's paced answers, shown beside
    // the tables, before and after it is taken away.
    const unsigned long defaultSlackNs = unsigned(prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0));
    const long characterNs = 1000000000L * bitsPerChar / 115200;
    const double lateByDefault = meanSleepLatenessUs(characterNs);
    wakeOnTime();
    const double lateWithoutSlack = meanSleepLatenessUs(characterNs);

    SimulatedPlc plc;
    startOrFail(plc);
    ModbusPeer peer;
    if (!peer.start())
        failBench(QStringLiteral("libmodbus slave: ") + peer.errorText());
    const BenchPlugin plugin;

    Line line{plc, plugin.get(), peer};
    Goals goals;
    printf("Plugin: %s\n", qPrintable(plugin.fileName()));
    printf("Pacing: a sleep of one character time at 115200 baud (%.1f us) wakes %.1f us late with the\n"
           "default timer slack of %lu ns, %.1f us late with 1 ns, which the simulator's thread is given.\n",
           characterNs / 1000.0, lateByDefault, defaultSlackNs, lateWithoutSlack);
    printf("CPU: of the calling thread (the master); peer: every other thread of the process (the\n"
           "simulated PLC or the libmodbus slave). Microseconds per exchange; a Bool item is two exchanges.\n");
    unpacedTable(line, &goals);
    pacedTable(line, 9600, 100, &goals);
    pacedTable(line, 115200, 500, &goals);
    goals.print();
    peer.stop();
    plc.stop();
    return 0;
}
