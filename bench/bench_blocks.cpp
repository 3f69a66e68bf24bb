// Items per second of the loaded plugin's read calls against the simulated
// PLC pacing both directions of the line, one command per item (N = 1)
// against block reads (N = 30) and reads longer than one frame (N = 999),
// beside the wire limit of the frames each call really sent: the time their
// characters take, commands and answers alike, at the line's speed. A scan
// mix's characters beside the fewest any cut into reads of 30 would take,
// and with the hostlink program's defaults beside the best block plan's.
// Then the time of write calls, one command per item against block writes,
// beside the wire optimum of the fewest frames.
//
// Every run is checked after the clock stops: each item's value must be the
// word the PLC holds (after a write: the value written), and each frame
// sent must have been answered in full.

#include "bench/benchclock.h"
#include "bench/benchgoals.h"
#include "bench/benchline.h"
#include "bench/benchplugin.h"
#include "bench/benchspread.h"
#include "plugin/devicesettings.h"
#include "tests/support/markers.h"

#include <QStringList>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

const int rounds = 3;
const int bitsPerChar = 11; // start, 7 data, parity, 2 stop
const double goalRatio = 6.0;
const double goalOfLimit = 0.97;
const double goalLongerGain = 0.08;
const double goalOfOptimum = 0.97;

struct Item {
    char area;
    int word;
    int bit; // -1: an Int16 item
};

struct Work {
    const char *name;
    std::vector<Item> items;
};

// A scan as a plant's items lie: 200 Int16 in DM and HR, in groups of 2 to
// 9 items a word or two apart, the groups 5 to 40 words apart, many of
// them 9 to 12.
Work scanMix()
{
    Work mix{"200 Int16 scan mix, DM and HR", {}};
    const int groupGaps[] = {9, 12, 5, 10, 40, 11, 7, 9, 20, 12, 6, 10};
    int word[2] = {100, 300};
    for (int i = 0, group = 0; i < 200; ++group) {
        const int area = group % 3 == 2 ? 1 : 0;
        const int size = 2 + (group * 5) % 8;
        for (int k = 0; k < size && i < 200; ++k, ++i) {
            mix.items.push_back({area ? 'H' : 'D', word[area], -1});
            word[area] += 1 + (k * 7 + group) % 3 / 2;
        }
        word[area] += groupGaps[group % 12];
    }
    return mix;
}

std::vector<Work> works()
{
    Work consecutive{"100 Int16, DM0 to DM99", {}};
    for (int word = 0; word < 100; ++word)
        consecutive.items.push_back({'D', word, -1});
    Work spread{"100 Int16, gaps of 1 to 3 words", {}};
    for (int i = 0, word = 1000; i < 100; ++i, word += 2 + i % 3)
        spread.items.push_back({'D', word, -1});
    Work bits{"40 Bool in HR0 to HR9", {}};
    for (int word = 0; word < 10; ++word) {
        for (int bit = 0; bit < 16; bit += 4)
            bits.items.push_back({'H', word, bit + word % 4});
    }
    return {consecutive, spread, bits, scanMix()};
}

// Different in every word and every round.
quint16 pattern(const Item &item, int round)
{
    return quint16(unsigned(item.word) * 40503u + unsigned(round) * 7919u + unsigned(item.area));
}

QString expected(const Item &item, int round)
{
    const quint16 word = pattern(item, round);
    if (item.bit < 0)
        return QString::number(qint16(word));
    return (word >> item.bit) & 1 ? QStringLiteral("1") : QStringLiteral("0");
}

LogList listFor(const QString &port, const Work &work, int blockWords)
{
    LogList list = benchDevice(port, QStringLiteral("2000"));
    list.device.properties[QStringLiteral("read_block_words")] = QString::number(blockWords);
    for (const Item &item : work.items) {
        const QString area = item.area == 'D' ? QStringLiteral("DM") : QStringLiteral("HR");
        QString address = area + QString::number(item.word);
        if (item.bit >= 0)
            address += QStringLiteral(".") + QString::number(item.bit);
        list.items.append(benchItem(address, address, item.bit < 0 ? QStringLiteral("1") : QStringLiteral("0")));
    }
    return list;
}

struct Run {
    double seconds;
    int commands;
    int characters; // commands and their answers
};

// The answer to a read: start, unit, header, end code, four digits a word,
// FCS and terminator; above 30 words in frames of 30 and then 31 words,
// each with its FCS and a CR, the last with "*" CR as well.
int answerCharacters(int words)
{
    int characters = 1 + 2 + 2 + 2 + 2 + 2;
    for (int from = 30; from < words; from += 31)
        characters += 2 + 1;
    return characters + 4 * words - (words > 30 ? 1 : 0);
}

// A write's answer: start, unit, header, end code, FCS, "*" CR.
const int writeAnswerCharacters = 11;

// The least characters that read the items' words, commands and answers
// alike, with reads of at most maxWords words: the best cut of each area's
// words into spans, found by trying every cut.
std::vector<int> wordsOf(const std::vector<Item> &items, char area)
{
    std::vector<int> words;
    for (const Item &item : items) {
        if (item.area == area)
            words.push_back(item.word);
    }
    std::sort(words.begin(), words.end());
    words.erase(std::unique(words.begin(), words.end()), words.end());
    return words;
}

// The characters of spans filled up to maxWords words whatever the gaps
// between the items, for comparison.
long filledCharacters(const std::vector<Item> &items, int maxWords)
{
    long total = 0;
    for (char area : {'D', 'H'}) {
        const std::vector<int> words = wordsOf(items, area);
        for (size_t start = 0; start < words.size();) {
            size_t end = start + 1;
            while (end < words.size() && words[end] - words[start] + 1 <= maxWords)
                ++end;
            total += 17 + answerCharacters(words[end - 1] - words[start] + 1);
            start = end;
        }
    }
    return total;
}

long optimumCharacters(const std::vector<Item> &items, int maxWords)
{
    long total = 0;
    for (char area : {'D', 'H'}) {
        const std::vector<int> words = wordsOf(items, area);
        std::vector<long> best(words.size() + 1, 0);
        for (size_t end = 1; end <= words.size(); ++end) {
            best[end] = -1;
            for (size_t start = end; start-- > 0;) {
                const int span = words[end - 1] - words[start] + 1;
                if (span > maxWords)
                    break;
                const long cost = best[start] + 17 + answerCharacters(span);
                if (best[end] < 0 || cost < best[end])
                    best[end] = cost;
            }
        }
        total += best[words.size()];
    }
    return total;
}

Run runOnce(SimulatedPlc &plc, VemoInterface *plugin, const Work &work, int blockWords, int round)
{
    for (const Item &item : work.items)
        plc.setWord(item.area, item.word, pattern(item, round));
    LogList list = listFor(plc.devicePath(), work, blockWords);
    const int before = plc.commandCount();

    const double start = monotonicSeconds();
    const int result = plugin->readData(&list);
    const double seconds = monotonicSeconds() - start;

    if (result != 1 || !list.device.lastError.isEmpty())
        failBench(QStringLiteral("%1, N = %2: result %3, device error \"%4\"").arg(QLatin1String(work.name))
                      .arg(blockWords).arg(result).arg(list.device.lastError));
    for (size_t i = 0; i < work.items.size(); ++i) {
        const DataItem &record = list.items.at(int(i));
        if (!record.item.lastError.isEmpty() || record.values.value(QStringLiteral("value")) != expected(work.items[i], round))
            failBench(QStringLiteral("%1, N = %2: %3 read \"%4\" (%5)").arg(QLatin1String(work.name)).arg(blockWords)
                          .arg(record.item.name, record.values.value(QStringLiteral("value")), record.item.lastError));
    }
    Run run{seconds, 0, 0};
    // A new line's first call begins with the driver's status read and marker: not part of the reads.
    // The delimiters that ask for a longer answer's frames are a character
    // each; the frames they bring are counted with their read.
    for (const QByteArray &command : withoutMarkers(plc.commands().mid(before))) {
        if (command == "\r") {
            ++run.characters;
            continue;
        }
        ++run.commands;
        run.characters += command.size() + answerCharacters(command.mid(9, 4).toInt());
    }
    return run;
}

struct Figures {
    double itemsPerSecond;
    double limit; // items per second if the line carried nothing but these frames
    int commands;
    int characters;
};

Figures measure(SimulatedPlc &plc, VemoInterface *plugin, const Work &work, int blockWords, int baud)
{
    std::vector<double> rates;
    Run run{};
    for (int round = 0; round < rounds; ++round) {
        run = runOnce(plc, plugin, work, blockWords, round);
        rates.push_back(work.items.size() / run.seconds);
    }
    const double wireSeconds = double(run.characters) * bitsPerChar / baud;
    return {median(rates), work.items.size() / wireSeconds, run.commands, run.characters};
}

void row(const char *name, int blockWords, const Figures &figures, const QString &note)
{
    printf("%-34s %4d %9d %9.1f %11.1f %8.1f%% %8s\n", name, blockWords, figures.commands, figures.itemsPerSecond,
           figures.limit, 100 * figures.itemsPerSecond / figures.limit, qPrintable(note));
}

// The mix read as the hostlink program reads it by default, against the
// fewest characters of any block plan, reads of up to the most words a
// command may cover; the row follows the program's default.
void programDefaultsRow(SimulatedPlc &plc, VemoInterface *plugin, const Work &work, const Figures &one, int baud)
{
    const DeviceSettings::Row &setting = DeviceSettings::row(DeviceSettings::ReadBlockWords);
    const int blockWords = DeviceSettings::programDefault(setting).toInt();
    const Figures program = measure(plc, plugin, work, blockWords, baud);
    const long best = optimumCharacters(work.items, setting.highest);
    row("  hostlink's defaults", blockWords, program, QString());
    printf("%-34s      characters with hostlink's defaults: %d, %.3f times the best block plan's %ld\n"
           "%-34s      (reads of up to %d words); at N = 1: %.3f times\n", "", program.characters,
           double(program.characters) / best, best, "", setting.highest, double(one.characters) / best);
}

void table(SimulatedPlc &plc, VemoInterface *plugin, int baud, Goals *goals)
{
    const std::vector<Work> all = works();
    plc.setBaud(baud, bitsPerChar);
    printf("\n== Block reads, simulator pacing commands and answers at %d baud, %d bits a character; median of %d calls ==\n",
           baud, bitsPerChar, rounds);
    printf("   wire limit: items/s if the line carried only the frames the call sent, both ways, back to back.\n");
    printf("   N = 999: one command for all words of an area, answered in frames of 30 and 31 words.\n");
    printf("   ratio: N = 30 against N = 1 in items/s; at N = 999 the time it saves against N = 30.\n");
    printf("%-34s %4s %9s %9s %11s %9s %8s\n", "items", "N", "commands", "items/s", "wire limit", "of limit",
           "ratio");
    for (const Work &work : all) {
        const Figures one = measure(plc, plugin, work, 1, baud);
        const Figures block = measure(plc, plugin, work, 30, baud);
        const Figures longer = measure(plc, plugin, work, 999, baud);
        const double ratio = block.itemsPerSecond / one.itemsPerSecond;
        const double gain = 1 - block.itemsPerSecond / longer.itemsPerSecond;
        row(work.name, 1, one, QString());
        row("", 30, block, QStringLiteral("%1x").arg(ratio, 0, 'f', 2));
        row("", 999, longer, QStringLiteral("%1%").arg(-100 * gain, 0, 'f', 1));
        if (baud != 9600)
            continue;
        const long optimum = optimumCharacters(work.items, 30);
        const double ofOptimum = double(optimum) / block.characters;
        const long filled = filledCharacters(work.items, 30);
        printf("%-34s      characters at N = 30: %d; optimum of reads of at most 30 words: %ld (%.3f);\n"
               "%-34s      spans filled to 30 words whatever the gaps: %ld (%.3f)\n", "",
               block.characters, optimum, ofOptimum, "", filled, double(optimum) / filled);
        if (&work == &all.back())
            programDefaultsRow(plc, plugin, work, one, baud);
        if (&work == &all.front()) {
            goals->check(ratio >= goalRatio, QStringLiteral("%1 at %2 baud: N = 30 %3 times as fast as N = 1 (goal %4)")
                                                 .arg(QLatin1String(work.name)).arg(baud).arg(ratio, 0, 'f', 2)
                                                 .arg(goalRatio, 0, 'f', 0));
            goals->check(block.itemsPerSecond >= goalOfLimit * block.limit,
                         QStringLiteral("%1 at %2 baud: N = 30 at %3% of the wire limit of its frames (goal %4%)")
                             .arg(QLatin1String(work.name)).arg(baud)
                             .arg(100 * block.itemsPerSecond / block.limit, 0, 'f', 1).arg(100 * goalOfLimit, 0, 'f', 0));
            goals->check(gain >= goalLongerGain,
                         QStringLiteral("%1 at %2 baud: one command %3% faster than commands of 30 (goal %4%)")
                             .arg(QLatin1String(work.name)).arg(baud).arg(100 * gain, 0, 'f', 1)
                             .arg(100 * goalLongerGain, 0, 'f', 0));
        }
        if (&work == &all.back())
            goals->check(ofOptimum >= goalOfOptimum,
                         QStringLiteral("%1: N = 30 at %2 of the character optimum (goal %3)")
                             .arg(QLatin1String(work.name)).arg(ofOptimum, 0, 'f', 3).arg(goalOfOptimum, 0, 'f', 2));
    }
}

// Writes: the items get new values every round, and the PLC's memory is
// checked after each call.
struct WriteWork {
    const char *name;
    std::vector<Item> items;
    long optimum; // characters of the fewest frames that write them, both ways
};

std::vector<WriteWork> writeWorks()
{
    WriteWork words{"50 Int16, DM0 to DM49", {}, 0};
    for (int word = 0; word < 50; ++word)
        words.items.push_back({'D', word, -1});
    // Two frames of 29 and 21 words, each with its answer.
    words.optimum = (13 + 4 * 29 + writeAnswerCharacters) + (13 + 4 * 21 + writeAnswerCharacters);
    WriteWork bits{"16 Bool, HR5.0 to HR5.15", {}, 0};
    for (int bit = 0; bit < 16; ++bit)
        bits.items.push_back({'H', 5, bit});
    // All sixteen bits are given, so nothing of the word is read: one
    // write of one word and its answer.
    bits.optimum = 13 + 4 * 1 + writeAnswerCharacters;
    return {words, bits};
}

QString writeValue(const Item &item, int round)
{
    if (item.bit < 0)
        return QString::number(qint16(pattern(item, round)));
    return (item.bit + round) % 2 ? QStringLiteral("1") : QStringLiteral("0");
}

bool written(SimulatedPlc &plc, const Item &item, int round)
{
    const quint16 word = plc.word(item.area, item.word);
    if (item.bit < 0)
        return word == pattern(item, round);
    return ((word >> item.bit) & 1) == unsigned((item.bit + round) % 2);
}

double writeOnce(SimulatedPlc &plc, VemoInterface *plugin, const WriteWork &work, int blockWords, int round,
                 int *commands)
{
    LogList list = listFor(plc.devicePath(), Work{work.name, work.items}, 1);
    list.device.properties[QStringLiteral("write_block_words")] = QString::number(blockWords);
    for (int i = 0; i < list.items.size(); ++i)
        list.items[i].values[QStringLiteral("value")] = writeValue(work.items[size_t(i)], round);
    const int before = plc.commandCount();

    const double start = monotonicSeconds();
    const int result = plugin->writeData(&list);
    const double seconds = monotonicSeconds() - start;

    if (result != 1 || !list.device.lastError.isEmpty())
        failBench(QStringLiteral("%1, N = %2: result %3, device error \"%4\"").arg(QLatin1String(work.name))
                      .arg(blockWords).arg(result).arg(list.device.lastError));
    for (size_t i = 0; i < work.items.size(); ++i) {
        if (!list.items.at(int(i)).item.lastError.isEmpty() || !written(plc, work.items[i], round))
            failBench(QStringLiteral("%1, N = %2: %3 not written (%4)").arg(QLatin1String(work.name)).arg(blockWords)
                          .arg(list.items.at(int(i)).item.name, list.items.at(int(i)).item.lastError));
    }
    *commands = withoutMarkers(plc.commands().mid(before)).size();
    return seconds;
}

double medianWrite(SimulatedPlc &plc, VemoInterface *plugin, const WriteWork &work, int blockWords, int *commands)
{
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round)
        times.push_back(writeOnce(plc, plugin, work, blockWords, round, commands));
    return median(times);
}

void writeTable(SimulatedPlc &plc, VemoInterface *plugin, int baud)
{
    plc.setBaud(baud, bitsPerChar);
    printf("\n== Block writes, simulator pacing commands and answers at %d baud, %d bits a character; median of %d calls ==\n",
           baud, bitsPerChar, rounds);
    printf("   wire optimum: the time of the fewest frames that write the items, both ways, back to back.\n");
    printf("%-34s %4s %9s %9s %13s %11s\n", "items", "N", "commands", "ms", "wire optimum", "of optimum");
    for (const WriteWork &work : writeWorks()) {
        const double optimumMs = 1000.0 * double(work.optimum) * bitsPerChar / baud;
        for (int blockWords : {1, 29}) {
            int commands = 0;
            const double ms = 1000 * medianWrite(plc, plugin, work, blockWords, &commands);
            printf("%-34s %4d %9d %9.1f %13.1f %10.1f%%\n", blockWords == 1 ? work.name : "", blockWords, commands, ms,
                   optimumMs, 100 * optimumMs / ms);
        }
    }
}

} // namespace

int main()
{
    wakeOnTime();
    SimulatedPlc plc;
    startOrFail(plc);
    plc.setPaceCommands(true);
    const BenchPlugin plugin;

    Goals goals;
    table(plc, plugin.get(), 9600, &goals);
    table(plc, plugin.get(), 115200, &goals);
    writeTable(plc, plugin.get(), 9600);
    goals.print();
    plc.stop();
    return 0;
}
