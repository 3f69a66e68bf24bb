// The resident size of a process whose plugin has served 100,000 items
// against the same process after its first 1,000: nothing may be kept per
// item or per call. The simulated PLC runs in a child process, so that only
// the host's side is weighed. Every other read call reads in blocks of 30
// words, so that both read cycles are weighed.

#include "bench/benchline.h"
#include "bench/benchplugin.h"

#include <cstdio>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const int itemsPerCall = 500;
const int rounds = 100; // each a read call and a write call
const long goalKiB = 1024;

long residentKiB()
{
    FILE *statm = fopen("/proc/self/statm", "r");
    long pages = 0;
    long resident = 0;
    if (!statm || fscanf(statm, "%ld %ld", &pages, &resident) != 2)
        failBench(QStringLiteral("cannot read /proc/self/statm"));
    fclose(statm);
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Serves until the parent closes its end of the pipe.
[[noreturn]] void runPlc(int toParent, int fromParent)
{
    SimulatedPlc plc;
    if (!plc.start()) {
        fprintf(stderr, "bench_memory: simulated PLC: %s\n", qPrintable(plc.errorText()));
        _exit(1);
    }
    const QByteArray path = plc.devicePath().toLocal8Bit() + '\n';
    if (write(toParent, path.constData(), size_t(path.size())) != path.size())
        _exit(1);
    char byte;
    while (read(fromParent, &byte, 1) > 0) {
    }
    plc.stop();
    _exit(0);
}

// As a host builds it for every call.
LogList listFor(const QString &port, int firstWord, int round, bool withValues)
{
    LogList list = benchDevice(port, QStringLiteral("1000"));
    list.device.properties[QStringLiteral("read_block_words")] = round % 2 ? QStringLiteral("30") : QStringLiteral("1");
    for (int i = 0; i < itemsPerCall; ++i) {
        const QString address = QStringLiteral("DM%1").arg(firstWord + i);
        DataItem item = benchItem(QStringLiteral("item %1").arg(i), address, QStringLiteral("1"));
        if (withValues)
            item.values[QStringLiteral("value")] = QString::number(qint16(i * 131 + round));
        list.items.append(item);
    }
    return list;
}

// One read call of the words the last write call wrote, then one write call.
void serveRound(VemoInterface *plugin, const QString &port, int round)
{
    LogList reads = listFor(port, 0, round - 1, false);
    if (plugin->readData(&reads) != 1)
        failBench(QStringLiteral("read call failed: ") + reads.device.lastError);
    for (int i = 0; i < itemsPerCall && round > 0; ++i) {
        const QString expected = QString::number(qint16(i * 131 + round - 1));
        if (reads.items.at(i).values.value(QStringLiteral("value")) != expected)
            failBench(QStringLiteral("item %1 read the wrong value").arg(i));
    }
    LogList writes = listFor(port, 0, round, true);
    if (plugin->writeData(&writes) != 1 || !writes.device.lastError.isEmpty())
        failBench(QStringLiteral("write call failed: ") + writes.device.lastError);
    for (const DataItem &item : writes.items) {
        if (!item.item.lastError.isEmpty())
            failBench(QStringLiteral("write refused: ") + item.item.lastError);
    }
}

} // namespace

int main()
{
    int toParent[2];
    int toChild[2];
    if (pipe(toParent) != 0 || pipe(toChild) != 0)
        failBench(QStringLiteral("pipe"));
    // Before any thread exists in this process, so the child is a clean copy.
    const pid_t child = fork();
    if (child < 0)
        failBench(QStringLiteral("fork"));
    if (child == 0) {
        close(toParent[0]);
        close(toChild[1]);
        runPlc(toParent[1], toChild[0]);
    }
    close(toParent[1]);
    close(toChild[0]);

    QByteArray path;
    char c;
    while (read(toParent[0], &c, 1) == 1 && c != '\n')
        path.append(c);
    if (path.isEmpty())
        failBench(QStringLiteral("the simulated PLC did not start"));
    const QString port = QString::fromLocal8Bit(path);

    const BenchPlugin loaded;
    VemoInterface *const plugin = loaded.get();

    serveRound(plugin, port, 0);
    const long afterFew = residentKiB();
    long afterTenth = 0;
    for (int round = 1; round < rounds; ++round) {
        serveRound(plugin, port, round);
        if (round == rounds / 10 - 1)
            afterTenth = residentKiB();
    }
    const long afterMany = residentKiB();

    close(toChild[1]);
    int status = 0;
    waitpid(child, &status, 0);

    const int perRound = 2 * itemsPerCall;
    printf("\n== Memory: resident size of the host process (/proc/self/statm), plugin loaded, PLC in a child;\n"
           "   reads one command per item and in blocks of 30 words, round by round ==\n");
    printf("after %7d items served: %7ld KiB\n", perRound, afterFew);
    printf("after %7d items served: %7ld KiB\n", perRound * rounds / 10, afterTenth);
    printf("after %7d items served: %7ld KiB\n", perRound * rounds, afterMany);
    const long grown = afterMany - afterFew;
    printf("difference %d to %d items: %+ld KiB (goal: within %ld KiB): %s\n", perRound, perRound * rounds, grown,
           goalKiB, grown <= goalKiB && grown >= -goalKiB ? "met" : "MISSED");
    return 0;
}
