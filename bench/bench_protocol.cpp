// The protocol work that every read cycle repeats for every item, and the
// building of one write command. Run from a Release or RelWithDebInfo build.

#include "protocol/hostlinkmanager.h"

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
    const QString body = QString::fromLatin1(item.answerWithoutFcs);
    return (body + CommandHandler().getHexFCS(body) + QStringLiteral("*\r")).toLatin1();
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
        const QString endCode = manager.getDataFromRespone(&answer);
        const QString value = manager.formatResponse(answer, dataType, address);
        benchmark::DoNotOptimize(command);
        benchmark::DoNotOptimize(endCode);
        benchmark::DoNotOptimize(value);
    }
    // A wrong figure is worse than none: refuse to report one for a path
    // that did not do the work.
    QByteArray answer = received;
    if (manager.getDataFromRespone(&answer) != QLatin1String("00"))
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

BENCHMARK_MAIN();
