// The protocol work that every read cycle repeats for every item, and the
// building of one write command. Run from a Release or RelWithDebInfo build.

#include "protocol/hostlinkmanager.h"

#include <QMutex>

#include <benchmark/benchmark.h>

namespace {

struct ReadItem {
    const char *address;
    int dataType;
    const char *answerWithoutFcs; // as a PLC answers the item's read command
};

const ReadItem int16Item = {"DM100", Int16, "@00RD00FFFF"};
const ReadItem realItem = {"DM100", Real, "@00RD0000003F80"};
const ReadItem boolItem = {"DM100.3", Bool, "@00RD000008"};

QByteArray answerFor(const ReadItem &item)
{
    const QByteArray body(item.answerWithoutFcs);
    return body + CommandHandler().hexFcsOf(body) + "*\r";
}

// One item of a read cycle: build the command, take the answer apart and
// render the value, with the texts the cycle takes from the item's properties.
void readOneItem(benchmark::State &state, const ReadItem &item)
{
    HostlinkManager manager;
    const QString address = QString::fromLatin1(item.address);
    const QString dataType = QString::number(item.dataType);
    const QByteArray received = answerFor(item);
    QByteArray command;
    for (auto _ : state) {
        manager.mkReadCmd(0, address, &command, item.dataType);
        QByteArray answer = received;
        QString endCode;
        manager.takeAnswer(command, &answer, &endCode);
        const QString value = manager.formatResponse(answer, dataType, address);
        benchmark::DoNotOptimize(command);
        benchmark::DoNotOptimize(endCode);
        benchmark::DoNotOptimize(value);
    }
    // A wrong figure is worse than none: refuse to report one for a path
    // that did not do the work.
    QByteArray answer = received;
    QString endCode;
    if (manager.takeAnswer(command, &answer, &endCode) != HostlinkManager::AnswerKind::Answer
        || endCode != QLatin1String("00"))
        state.SkipWithError("the answer was not accepted");
}

void BM_ReadItemInt16(benchmark::State &state) { readOneItem(state, int16Item); }
void BM_ReadItemReal(benchmark::State &state) { readOneItem(state, realItem); }
void BM_ReadItemBool(benchmark::State &state) { readOneItem(state, boolItem); }

void BM_MkReadCmdInt16(benchmark::State &state)
{
    HostlinkManager manager;
    const QString address = QStringLiteral("DM100");
    QByteArray command;
    for (auto _ : state) {
        manager.mkReadCmd(0, address, &command, Int16);
        benchmark::DoNotOptimize(command);
    }
}

void BM_GetDataFromResponeInt16(benchmark::State &state)
{
    HostlinkManager manager;
    const QByteArray received = answerFor(int16Item);
    for (auto _ : state) {
        QByteArray answer = received;
        benchmark::DoNotOptimize(manager.getDataFromRespone(&answer));
        benchmark::DoNotOptimize(answer);
    }
}

void BM_FormatResponseInt16(benchmark::State &state)
{
    HostlinkManager manager;
    const QByteArray data("FFFF");
    const QString dataType = QStringLiteral("1");
    const QString address = QStringLiteral("DM100");
    for (auto _ : state)
        benchmark::DoNotOptimize(manager.formatResponse(data, dataType, address));
}

void BM_TakeAnswerInt16(benchmark::State &state)
{
    HostlinkManager manager;
    QByteArray command;
    manager.mkReadCmd(0, QStringLiteral("DM100"), &command, Int16);
    const QByteArray received = answerFor(int16Item);
    QString endCode;
    for (auto _ : state) {
        QByteArray answer = received;
        benchmark::DoNotOptimize(manager.takeAnswer(command, &answer, &endCode));
        benchmark::DoNotOptimize(answer);
    }
}

// What each call pays for protocol state of its own, so that calls on two
// lines can run at once: a copy of the plugin's manager, which shares all
// of it until the call changes something...
void BM_ProtocolStatePerCall(benchmark::State &state)
{
    const HostlinkManager plugins;
    for (auto _ : state) {
        HostlinkManager calls = plugins;
        benchmark::DoNotOptimize(calls);
    }
}

// ... against one lock taken for the protocol steps of every exchange (its
// command, then its answer), uncontended.
void BM_ProtocolLockPerExchange(benchmark::State &state)
{
    QMutex lock;
    for (auto _ : state) {
        for (int step = 0; step < 2; ++step) {
            lock.lock();
            benchmark::ClobberMemory();
            lock.unlock();
        }
    }
}

void BM_MkWriteCmdInt16(benchmark::State &state)
{
    HostlinkManager manager;
    const QString address = QStringLiteral("DM100");
    const QByteArray value("-1234");
    QByteArray data;
    for (auto _ : state) {
        data = value;
        manager.mkWriteCmd(0, address, &data, Int16);
        benchmark::DoNotOptimize(data);
    }
}

} // namespace

BENCHMARK(BM_ReadItemInt16);
BENCHMARK(BM_ReadItemReal);
BENCHMARK(BM_ReadItemBool);
BENCHMARK(BM_MkReadCmdInt16);
BENCHMARK(BM_GetDataFromResponeInt16);
BENCHMARK(BM_FormatResponseInt16);
BENCHMARK(BM_MkWriteCmdInt16);
BENCHMARK(BM_TakeAnswerInt16);
BENCHMARK(BM_ProtocolStatePerCall);
BENCHMARK(BM_ProtocolLockPerExchange);

BENCHMARK_MAIN();
