// The work of N items, for callgrind to count:
//   bench_instructions read N   mkReadCmd + takeAnswer + formatResponse of an Int16 item
//   bench_instructions write N  mkWriteCmd of an Int16 item
//   bench_instructions bit N    a Bool item's word read and bit write, both answers taken apart
//   bench_instructions call N PORT
//                               the loaded plugin's readData of N Int16 items, one command each,
//                               against a simulated PLC on PORT; the words are written first by a
//                               writeData call, so that callgrind counts readData alone when told
//                               to collect only inside it
// The bench script counts two values of N and divides the difference, so
// that start-up and the one-off work of the first items (patterns compiled
// on first use) fall out. The first 1000 items are checked, so both counts
// carry the same checking.

#include "addressing/datatypes.h"
#include "bench/benchframes.h"
#include "bench/benchline.h"
#include "bench/benchplugin.h"
#include "protocol/hostlinkmanager.h"

#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

const int distinctItems = 1000;

quint16 wordOf(int item)
{
    return quint16(unsigned(item) * 40503u + 1u);
}

[[noreturn]] void fail(int item, const char *what)
{
    failBench(QStringLiteral("item %1: %2").arg(item).arg(QLatin1String(what)));
}

struct Items {
    QVector<QString> addresses;    // "DM<n>"
    QVector<QString> bitAddresses; // "DM<n>.<bit>"
    QVector<QByteArray> readAnswers;
    QVector<QByteArray> values;    // Int16 value texts to write
    QVector<QString> valueTexts;   // what a read of the word renders
    QByteArray writeAnswer;

    Items()
    {
        for (int i = 0; i < distinctItems; ++i) {
            addresses.append(QStringLiteral("DM%1").arg(i));
            bitAddresses.append(QStringLiteral("DM%1.%2").arg(i).arg(i % 16));
            readAnswers.append(sealed("@00RD00" + hexWord(wordOf(i))));
            values.append(QByteArray::number(qint16(wordOf(i))));
            valueTexts.append(QString::number(qint16(wordOf(i))));
        }
        writeAnswer = sealed("@00WD00");
    }
};

void readItems(const Items &items, long n)
{
    HostlinkManager manager;
    const QString dataType = QString::number(Int16);
    QByteArray command;
    QByteArray answer;
    for (long i = 0; i < n; ++i) {
        const int at = int(i % distinctItems);
        const int result = manager.mkReadCmd(0, items.addresses[at], &command, Int16);
        answer = items.readAnswers[at];
        QString endCode;
        manager.takeAnswer(command, &answer, &endCode);
        const QString value = manager.formatResponse(answer, dataType, items.addresses[at]);
        if (i < distinctItems
            && (result != 0 || endCode != QLatin1String("00") || value != items.valueTexts[at]
                || command != sealed("@00RD" + wordField(at) + "0001")))
            fail(at, "read item went wrong");
    }
}

void writeItems(const Items &items, long n)
{
    HostlinkManager manager;
    QByteArray data;
    for (long i = 0; i < n; ++i) {
        const int at = int(i % distinctItems);
        data = items.values[at];
        const int result = manager.mkWriteCmd(0, items.addresses[at], &data, Int16);
        if (i < distinctItems
            && (result != 0
                || data != sealed("@00WD" + wordField(at) + hexWord(wordOf(at)))))
            fail(at, "write command went wrong");
    }
}

void bitItems(const Items &items, long n)
{
    HostlinkManager manager;
    QByteArray buffer;
    QByteArray answer;
    for (long i = 0; i < n; ++i) {
        const int at = int(i % distinctItems);
        const QString &address = items.bitAddresses[at];
        const int read = manager.mkReadCmd(0, manager.intAddfromBitAdd(address), &buffer, UInt16);
        answer = items.readAnswers[at];
        QString readCode;
        manager.takeAnswer(buffer, &answer, &readCode);
        buffer = answer;
        const int write = manager.mkWriteBitCmd(0, address, &buffer, 1);
        answer = items.writeAnswer;
        QString writeCode;
        manager.takeAnswer(buffer, &answer, &writeCode);
        const quint16 changed = quint16(wordOf(at) | (1u << (at % 16)));
        if (i < distinctItems
            && (read != 0 || write != 0 || readCode != QLatin1String("00") || writeCode != QLatin1String("00")
                || buffer != sealed("@00WD" + wordField(at) + hexWord(changed))))
            fail(at, "bit write went wrong");
    }
}

// A host's list for one call: item i at DM(i mod 9000), so that any N stays
// within the area.
LogList callList(const QString &port, long n, bool withValues)
{
    LogList list = benchDevice(port, QStringLiteral("5000"));
    for (long i = 0; i < n; ++i) {
        const QString address = QStringLiteral("DM%1").arg(i % 9000);
        DataItem item = benchItem(QStringLiteral("item %1").arg(i), address, QStringLiteral("1"));
        if (withValues)
            item.values[QStringLiteral("value")] = QString::number(qint16(wordOf(int(i % 9000))));
        list.items.append(item);
    }
    return list;
}

int pluginCall(long n, const QString &port)
{
    const BenchPlugin plugin;
    LogList writes = callList(port, std::min(n, 9000L), true);
    if (plugin->writeData(&writes) != 1 || !writes.device.lastError.isEmpty())
        fail(0, "the write call before the read failed");
    LogList reads = callList(port, n, false);
    if (plugin->readData(&reads) != 1 || !reads.device.lastError.isEmpty())
        fail(0, "the read call failed");
    for (long i = 0; i < n && i < distinctItems; ++i) {
        if (reads.items.at(int(i)).values.value(QStringLiteral("value")) != QString::number(qint16(wordOf(int(i)))))
            fail(int(i), "read the wrong value");
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && strcmp(argv[1], "call") == 0)
        return pluginCall(strtol(argv[2], nullptr, 10), QString::fromLocal8Bit(argv[3]));
    if (argc != 3) {
        fprintf(stderr, "usage: bench_instructions read|write|bit N\n"
                        "       bench_instructions call N PORT\n");
        return 64;
    }
    const long n = strtol(argv[2], nullptr, 10);
    const Items items;
    if (strcmp(argv[1], "read") == 0)
        readItems(items, n);
    else if (strcmp(argv[1], "write") == 0)
        writeItems(items, n);
    else if (strcmp(argv[1], "bit") == 0)
        bitItems(items, n);
    else
        return 64;
    return 0;
}
