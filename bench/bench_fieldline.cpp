// A field line at 9600 baud, the simulator pacing both directions: good
// items per second of the loaded plugin's read calls where one unit of four
// is switched off (with and without skipping it), and where one answer in
// ten has a bad FCS (with and without a retry), beside the wire optimum: the
// items per second if the line carried nothing but one command and one
// answer per good item, back to back.
//
// Every value stored is checked against the simulated PLC's memory after
// the clock stops; a wrong one ends the benchmark.

#include "bench/benchclock.h"
#include "bench/benchgoals.h"
#include "bench/benchline.h"
#include "bench/benchplugin.h"

#include <cstdio>

namespace {

const int baud = 9600;
const int bitsPerChar = 11; // start, 7 data, parity, 2 stop
// A one-word read: a 17-character command and a 15-character answer.
const int charactersPerItem = 17 + 15;
const int itemsPerCall = 5;
const int deadUnit = 3;

double wireOptimum()
{
    return double(baud) / bitsPerChar / charactersPerItem;
}

struct Tally {
    int good = 0;
    double seconds = 0;
    double itemsPerSecond() const { return seconds > 0 ? good / seconds : 0; }
};

LogList readList(const QString &port, int unit, int firstWord, int items, const QString &timeoutMs)
{
    LogList list = benchDevice(port, timeoutMs);
    list.device.slaveId = QString::number(unit);
    for (int i = 0; i < items; ++i) {
        const QString address = QStringLiteral("DM") + QString::number(firstWord + i);
        list.items.append(benchItem(address, address, QStringLiteral("1")));
    }
    return list;
}

// Reads the call, counts the good values and ends the benchmark at a wrong one.
void readAndCount(VemoInterface *plugin, SimulatedPlc &plc, LogList &list, Tally *tally)
{
    const double start = monotonicSeconds();
    plugin->readData(&list);
    tally->seconds += monotonicSeconds() - start;
    for (const DataItem &item : list.items) {
        if (!item.values.contains(QStringLiteral("value")))
            continue;
        const int word = item.item.properties.value(QStringLiteral("address")).mid(2).toInt();
        if (item.values.value(QStringLiteral("value")) != QString::number(qint16(plc.word('D', word))))
            failBench(QStringLiteral("a wrong value for ") + item.item.name);
        ++tally->good;
    }
}

// Fresh units on a fresh line for every row, so that what one row taught
// the plugin object (a unit skipped) does not reach the next.
struct Line {
    SimulatedPlc plc;
    Line()
    {
        startOrFail(plc);
        plc.setBaud(baud, bitsPerChar);
        plc.setPaceCommands(true);
        for (int word = 0; word < 100; ++word)
            plc.setWord('D', word, quint16(word * 331 + 7));
    }
};

Tally scanFourUnits(VemoInterface *plugin, const QString &demoteAfter, int scans)
{
    Line line;
    for (int unit = 1; unit <= deadUnit; ++unit)
        line.plc.addUnit(unit);
    line.plc.setUnitSilent(deadUnit, true);
    Tally tally;
    for (int scan = 0; scan < scans; ++scan) {
        for (int unit = 0; unit <= deadUnit; ++unit) {
            LogList list = readList(line.plc.devicePath(), unit, unit * itemsPerCall, itemsPerCall, QStringLiteral("200"));
            list.device.properties[QStringLiteral("demote_after")] = demoteAfter;
            readAndCount(plugin, line.plc, list, &tally);
        }
    }
    return tally;
}

Tally readWithBadFcs(VemoInterface *plugin, const QString &retries, int calls, int *expected)
{
    Line line;
    line.plc.setCorruptFcsEvery(10);
    Tally tally;
    for (int call = 0; call < calls; ++call) {
        LogList list = readList(line.plc.devicePath(), 0, 0, 50, QStringLiteral("200"));
        list.device.properties[QStringLiteral("retries")] = retries;
        readAndCount(plugin, line.plc, list, &tally);
        *expected += 50;
    }
    return tally;
}

void row(const char *what, const char *setting, const Tally &tally, const QString &share)
{
    printf("%-34s %-18s %9.1f %11.1f %8.1f%% %10s\n", what, setting, tally.itemsPerSecond(), wireOptimum(),
           100 * tally.itemsPerSecond() / wireOptimum(), qPrintable(share));
}

} // namespace

int main()
{
    wakeOnTime();
    const BenchPlugin loaded;
    VemoInterface *const plugin = loaded.get();

    printf("\n== Field line at %d baud, %d bits a character, the simulator pacing both ways; time-out 200 ms ==\n",
           baud, bitsPerChar);
    printf("   wire optimum: one 17-character command and one 15-character answer per good item, back to back.\n");
    printf("%-34s %-18s %9s %11s %9s %10s\n", "line", "setting", "good/s", "optimum", "of it", "good");
    Goals goals;
    const int scans = 8;
    const Tally plain = scanFourUnits(plugin, QStringLiteral("0"), scans);
    const Tally skipping = scanFourUnits(plugin, QStringLiteral("2"), scans);
    const QString good = QStringLiteral("%1 of %2").arg(plain.good).arg(scans * deadUnit * itemsPerCall);
    row("4 units, unit 3 switched off", "demote_after 0", plain, good);
    row("", "demote_after 2", skipping, QStringLiteral("%1 of %2").arg(skipping.good).arg(scans * deadUnit * itemsPerCall));
    // The two calls that find the unit dead are paid for either way.
    goals.check(skipping.itemsPerSecond() > 1.5 * plain.itemsPerSecond(),
                QStringLiteral("skipping the dead unit: %1 times the good items per second (goal 1.5)")
                    .arg(skipping.itemsPerSecond() / plain.itemsPerSecond(), 0, 'f', 2));

    int expectedOnce = 0;
    int expectedRetried = 0;
    const Tally once = readWithBadFcs(plugin, QStringLiteral("0"), 4, &expectedOnce);
    const Tally retried = readWithBadFcs(plugin, QStringLiteral("1"), 4, &expectedRetried);
    row("1 bad FCS in 10 answers", "retries 0", once, QStringLiteral("%1 of %2").arg(once.good).arg(expectedOnce));
    row("", "retries 1", retried, QStringLiteral("%1 of %2").arg(retried.good).arg(expectedRetried));
    goals.check(retried.good == expectedRetried,
                QStringLiteral("one retry: every item of %1 has its value (%2)").arg(expectedRetried).arg(retried.good));

    goals.print();
    return 0;
}
