// Items per second of the loaded plugin's read calls against the simulated
// PLC pacing both directions of the line, one command per item (N = 1)
// against block reads (N = 30), beside the wire limit of the frames each
// call really sent: the time their characters take, commands and answers
// alike, at the line's speed.
//
// Every run is checked after the clock stops: each item's value must be the
// word the PLC holds, and each frame sent must have been answered in full.

#include "bench/benchgoals.h"
#include "host/hostmonitor.h"
#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "tests/support/deviceonline.h"
#include "tests/support/loadplugin.h"
#include "tests/support/markers.h"
#include "tools/simulatedplc.h"

#include <QPluginLoader>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <sys/prctl.h>

namespace {

const int rounds = 3;
const int bitsPerChar = 11; // start, 7 data, parity, 2 stop
const double goalRatio = 6.0;
const double goalOfLimit = 0.97;

[[noreturn]] void fail(const QString &what)
{
    fprintf(stderr, "bench_blocks: %s\n", qPrintable(what));
    exit(1);
}

struct Item {
    char area;
    int word;
    int bit; // -1: an Int16 item
};

struct Work {
    const char *name;
    std::vector<Item> items;
};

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
    return {consecutive, spread, bits};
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
    LogList list = deviceOnLine(QStringLiteral("bench"), port, QStringLiteral("2000"));
    list.device.properties[QStringLiteral("read_block_words")] = QString::number(blockWords);
    for (const Item &item : work.items) {
        DataItem record;
        const QString area = item.area == 'D' ? QStringLiteral("DM") : QStringLiteral("HR");
        QString address = area + QString::number(item.word);
        if (item.bit >= 0)
            address += QStringLiteral(".") + QString::number(item.bit);
        record.item.name = address;
        record.item.properties[QStringLiteral("address")] = address;
        record.item.properties[QStringLiteral("data_type")] = item.bit < 0 ? QStringLiteral("1") : QStringLiteral("0");
        list.items.append(record);
    }
    return list;
}

struct Run {
    double seconds;
    int commands;
    int characters; // commands and their answers
};

// The answer to a read: start, unit, header, end code, four digits a word,
// FCS and terminator.
int answerCharacters(const QByteArray &command)
{
    return 1 + 2 + 2 + 2 + 4 * command.mid(9, 4).toInt() + 2 + 2;
}

Run runOnce(SimulatedPlc &plc, VemoInterface *plugin, const Work &work, int blockWords, int round)
{
    for (const Item &item : work.items)
        plc.setWord(item.area, item.word, pattern(item, round));
    LogList list = listFor(plc.devicePath(), work, blockWords);
    const int before = plc.commandCount();

    const auto start = std::chrono::steady_clock::now();
    const int result = plugin->readData(&list);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    if (result != 1 || !list.device.lastError.isEmpty())
        fail(QStringLiteral("%1, N = %2: result %3, device error \"%4\"").arg(QLatin1String(work.name))
                 .arg(blockWords).arg(result).arg(list.device.lastError));
    for (size_t i = 0; i < work.items.size(); ++i) {
        const DataItem &record = list.items.at(int(i));
        if (!record.item.lastError.isEmpty() || record.values.value(QStringLiteral("value")) != expected(work.items[i], round))
            fail(QStringLiteral("%1, N = %2: %3 read \"%4\" (%5)").arg(QLatin1String(work.name)).arg(blockWords)
                     .arg(record.item.name, record.values.value(QStringLiteral("value")), record.item.lastError));
    }
    Run run{seconds, 0, 0};
    // A new line's first call begins with the driver's marker: not part of the reads.
    for (const QByteArray &command : withoutMarkers(plc.commands().mid(before))) {
        if (command.mid(9, 4).toInt() > 30)
            fail(QStringLiteral("a read of more than 30 words was sent: ") + QString::fromLatin1(command));
        ++run.commands;
        run.characters += command.size() + answerCharacters(command);
    }
    return run;
}

struct Figures {
    double itemsPerSecond;
    double limit; // items per second if the line carried nothing but these frames
    int commands;
};

Figures measure(SimulatedPlc &plc, VemoInterface *plugin, const Work &work, int blockWords, int baud)
{
    std::vector<double> rates;
    Run run{};
    for (int round = 0; round < rounds; ++round) {
        run = runOnce(plc, plugin, work, blockWords, round);
        rates.push_back(work.items.size() / run.seconds);
    }
    std::sort(rates.begin(), rates.end());
    const double wireSeconds = double(run.characters) * bitsPerChar / baud;
    return {rates[rates.size() / 2], work.items.size() / wireSeconds, run.commands};
}

void table(SimulatedPlc &plc, VemoInterface *plugin, int baud, Goals *goals)
{
    const std::vector<Work> all = works();
    plc.setBaud(baud, bitsPerChar);
    printf("\n== Block reads, simulator pacing commands and answers at %d baud, %d bits a character; median of %d calls ==\n",
           baud, bitsPerChar, rounds);
    printf("   wire limit: items/s if the line carried only the frames the call sent, both ways, back to back.\n");
    printf("%-34s %4s %9s %9s %11s %9s %8s\n", "items", "N", "commands", "items/s", "wire limit", "of limit",
           "ratio");
    for (const Work &work : all) {
        const Figures one = measure(plc, plugin, work, 1, baud);
        const Figures block = measure(plc, plugin, work, 30, baud);
        const double ratio = block.itemsPerSecond / one.itemsPerSecond;
        printf("%-34s %4d %9d %9.1f %11.1f %8.1f%% %8s\n", work.name, 1, one.commands, one.itemsPerSecond, one.limit,
               100 * one.itemsPerSecond / one.limit, "");
        printf("%-34s %4d %9d %9.1f %11.1f %8.1f%% %7.2fx\n", "", 30, block.commands, block.itemsPerSecond,
               block.limit, 100 * block.itemsPerSecond / block.limit, ratio);
        if (baud == 9600 && &work == &all.front()) {
            goals->check(ratio >= goalRatio, QStringLiteral("%1 at %2 baud: N = 30 %3 times as fast as N = 1 (goal %4)")
                                                 .arg(QLatin1String(work.name)).arg(baud).arg(ratio, 0, 'f', 2)
                                                 .arg(goalRatio, 0, 'f', 0));
            goals->check(block.itemsPerSecond >= goalOfLimit * block.limit,
                         QStringLiteral("%1 at %2 baud: N = 30 at %3% of the wire limit of its frames (goal %4%)")
                             .arg(QLatin1String(work.name)).arg(baud)
                             .arg(100 * block.itemsPerSecond / block.limit, 0, 'f', 1).arg(100 * goalOfLimit, 0, 'f', 0));
        }
    }
}

} // namespace

int main()
{
    // The simulator paces every character with an absolute sleep; without
    // timer slack each wakes on time, as a UART's characters do.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
    SimulatedPlc plc;
    if (!plc.start())
        fail(QStringLiteral("simulated PLC: ") + plc.errorText());
    plc.setPaceCommands(true);

    QPluginLoader loader;
    VemoInterface *plugin = loadPlugin(&loader);
    if (!plugin)
        fail(QStringLiteral("plugin: ") + loader.errorString());
    HostMonitor::setRecording(false);
    plugin->init();

    Goals goals;
    table(plc, plugin, 9600, &goals);
    table(plc, plugin, 115200, &goals);
    printf("\nGoals:\n");
    for (const QString &text : goals.lines)
        printf("%s\n", qPrintable(text));
    printf("%s\n", goals.met ? "All goals met." : "Some goals missed.");
    plc.stop();
    return 0;
}
