// What a serial device server in front of the line costs a read call: the
// loaded plugin's readData on a simulated PLC reached three ways, its
// pseudo-terminal directly, through a ser2net in raw mode in front of such
// a pty (socket://) and through a ser2net with Telnet and RFC 2217 in front
// of one (rfc2217://), both on loopback with their default settings. One-item
// reads and reads of 100 neighbouring words, with the simulator unpaced
// (what the path itself adds) and pacing both directions at 115200 baud
// (what a user sees), calls back to back as a host's scan makes them.
//
// Then what a call pays for its connection, since a network line is
// connected for each call and closed at its end: one-word reads through the
// transports the plugin opens, on a line kept open against a line opened
// and closed around each read, and so what the RFC 2217 negotiation adds.
//
// Every value read is checked against the PLC's memory after the clock
// stops, and every call must have succeeded; a failed one ends the
// benchmark.

#include "bench/benchclock.h"
#include "bench/benchframes.h"
#include "bench/benchline.h"
#include "bench/benchplugin.h"
#include "bench/benchspread.h"
#include "plugin/transportfactory.h"
#include "tests/support/ser2net.h"

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

namespace {

const int pacedBaud = 115200;
const int bitsPerChar = 11; // start, 7 data, parity, 2 stop
// As ser2net writes the line settings: the device's own, so that the raw
// port's line and the one the driver sets over RFC 2217 are the same.
const char *const serverLine = "115200e72";
const int timeoutMs = 2000;
const long long nsPerMs = 1000000;
// Enough calls for a steady median and p90, few enough that the slowest
// rows (over 200 ms a call) end within seconds.
const int oneItemCalls = 200;
const int blockCalls = 40;
const int pacedOneItemCalls = 100;
const int pacedBlockCalls = 30;
const int connectionCalls = 200;
const int apartCalls = 50;
// Long enough for a server to be done with the connection before.
const int apartMs = 50;

struct Work {
    const char *name;
    int words;
    int blockWords;
};

const Work works[] = {
    {"1 Int16, DM0", 1, 1},
    {"100 Int16, DM0-DM99, blocks of 30", 100, 30},
    {"100 Int16, DM0-DM99, one command", 100, 100},
};

// A way to a PLC, and the PLC: each way has its own, set up alike, so that
// a server still letting go of its line after a call never shares it with
// the next way's calls, whose answers it would read.
struct Way {
    const char *name;
    SimulatedPlc *plc;
    QString port;
};

// Different in every word and every call, so that a value left from the
// call before is never taken for this call's.
quint16 pattern(int word, int call)
{
    return quint16(unsigned(word) * 40503u + unsigned(call) * 7919u + 1u);
}

void fillWords(const Way &way, int words, int call)
{
    for (int word = 0; word < words; ++word)
        way.plc->setWord('D', word, pattern(word, call));
}

double msSince(long long startNs)
{
    return double(monotonicNs() - startNs) / nsPerMs;
}

LogList readList(const QString &port, const Work &work)
{
    LogList list = benchDevice(port, QString::number(timeoutMs));
    list.device.properties[QStringLiteral("baudrate")] = QString::number(pacedBaud);
    list.device.properties[QStringLiteral("read_block_words")] = QString::number(work.blockWords);
    for (int word = 0; word < work.words; ++word) {
        const QString address = QStringLiteral("DM") + QString::number(word);
        list.items.append(benchItem(address, address, QStringLiteral("1")));
    }
    return list;
}

[[noreturn]] void failCall(const Way &way, const char *what, int call, const QString &why)
{
    failBench(QStringLiteral("%1, %2, call %3: %4").arg(QLatin1String(way.name), QLatin1String(what)).arg(call)
                  .arg(why));
}

// One call's time in milliseconds; the program ends at a call that failed
// or stored a value the PLC does not hold.
double timedRead(VemoInterface *plugin, const Way &way, const Work &work, int call)
{
    fillWords(way, work.words, call);
    LogList list = readList(way.port, work);

    const long long start = monotonicNs();
    const int result = plugin->readData(&list);
    const double ms = msSince(start);

    if (result != 1 || !list.device.lastError.isEmpty())
        failCall(way, work.name, call,
                 QStringLiteral("result %1, device error \"%2\"").arg(result).arg(list.device.lastError));
    for (int word = 0; word < work.words; ++word) {
        const DataItem &item = list.items.at(word);
        const QString value = item.values.value(QStringLiteral("value"));
        if (!item.item.lastError.isEmpty() || value != QString::number(qint16(pattern(word, call))))
            failCall(way, work.name, call,
                     QStringLiteral("%1 read \"%2\" (%3)").arg(item.item.name, value, item.item.lastError));
    }
    return ms;
}

struct Row {
    Spread ms;
    // What the host sent per call, each delimiter of a longer answer counted.
    double framesPerCall;
};

// A call first that is not measured: a line's first call brings the unit in
// step (a status read and a marker), which the plugin object then keeps.
Row measureReads(VemoInterface *plugin, const Way &way, const Work &work, int calls)
{
    timedRead(plugin, way, work, 0);
    const int before = way.plc->commandCount();
    std::vector<double> ms;
    for (int call = 1; call <= calls; ++call)
        ms.push_back(timedRead(plugin, way, work, call));
    return {spreadOf(ms), double(way.plc->commandCount() - before) / calls};
}

int callsFor(const Work &work, int baud)
{
    if (work.words == 1)
        return baud > 0 ? pacedOneItemCalls : oneItemCalls;
    return baud > 0 ? pacedBlockCalls : blockCalls;
}

void readTable(VemoInterface *plugin, const std::vector<Way> &ways, int baud)
{
    for (const Way &way : ways) {
        way.plc->setBaud(baud, bitsPerChar);
        way.plc->setPaceCommands(baud > 0);
    }
    if (baud > 0)
        printf("\n== Read calls through a device server, simulator pacing commands and answers at %d baud, "
               "%d bits a character ==\n", baud, bitsPerChar);
    else
        printf("\n== Read calls through a device server, simulator unpaced: what the path itself adds ==\n");
    printf("   the loaded plugin's readData, calls back to back; ser2net 4 on 127.0.0.1 in front of the simulator's\n"
           "   pty, raw and RFC 2217, default settings; a connection per call. sent: frames the host sent a call,\n"
           "   the delimiters of a longer answer counted. vs pty: the median's difference to the pty's.\n");
    printf("%-36s %-10s %6s %5s %10s %10s %10s\n", "items", "line", "calls", "sent", "median ms", "p90 ms",
           "vs pty ms");
    for (const Work &work : works) {
        double ptyMedian = 0;
        for (const Way &way : ways) {
            const Row row = measureReads(plugin, way, work, callsFor(work, baud));
            if (&way == &ways.front())
                ptyMedian = row.ms.median;
            printf("%-36s %-10s %6d %5.1f %10.3f %10.3f %+10.3f\n", &way == &ways.front() ? work.name : "",
                   way.name, row.ms.count, row.framesPerCall, row.ms.median, row.ms.p90, row.ms.median - ptyMedian);
        }
    }
}

std::unique_ptr<Transport> openOrFail(const Way &way, int call)
{
    Transport::Settings settings;
    settings.port = way.port;
    settings.baudrate = pacedBaud;
    settings.timeoutMs = timeoutMs;
    std::unique_ptr<Transport> line = TransportFactory::open(settings);
    if (!line->isConnected())
        failCall(way, "open", call, line->failureText());
    return line;
}

// A read of DM0 sent and its answer taken, as the line unit does, with the
// frames made here; the program ends at an answer that is not the PLC's.
void exchangeOrFail(Transport &line, const Way &way, int call)
{
    if (!line.send(sealed("@00RD" + wordField(0) + wordField(1))))
        failCall(way, "send", call, line.failureText());
    const qint64 deadlineNs = Transport::clockNs() + timeoutMs * nsPerMs;
    QByteArray answer;
    while (!answer.endsWith("*\r")) {
        QByteArray bytes;
        if (!line.take(deadlineNs, Transport::FrameEnd::Marker, &bytes))
            failCall(way, "answer", call, QStringLiteral("none within %1 ms: %2").arg(timeoutMs)
                                             .arg(line.failureText()));
        answer += bytes;
    }
    const QByteArray expected = sealed("@00RD00" + hexWord(pattern(0, call)));
    if (answer != expected)
        failCall(way, "answer", call, QStringLiteral("\"%1\" where \"%2\" was due")
                                         .arg(QString::fromLatin1(answer), QString::fromLatin1(expected)));
}

// Reads on one line opened once; the first, which a server may answer only
// once it has opened its own line, is not measured.
Spread keptOpen(const Way &way)
{
    std::unique_ptr<Transport> line = openOrFail(way, 0);
    fillWords(way, 1, 0);
    exchangeOrFail(*line, way, 0);
    std::vector<double> ms;
    for (int call = 1; call <= connectionCalls; ++call) {
        fillWords(way, 1, call);
        const long long start = monotonicNs();
        exchangeOrFail(*line, way, call);
        ms.push_back(msSince(start));
    }
    line->close();
    return spreadOf(ms);
}

// Each read on a line opened for it and closed after it, gapMs apart (0:
// back to back); the first is not measured.
Spread openedPerRead(const Way &way, int calls, int gapMs)
{
    std::vector<double> ms;
    for (int call = 0; call <= calls; ++call) {
        if (gapMs > 0)
            sleepUntilNs(monotonicNs() + gapMs * nsPerMs);
        fillWords(way, 1, call);
        const long long start = monotonicNs();
        std::unique_ptr<Transport> line = openOrFail(way, call);
        exchangeOrFail(*line, way, call);
        line->close();
        if (call > 0)
            ms.push_back(msSince(start));
    }
    return spreadOf(ms);
}

void connectionRow(const char *way, const char *opened, const Spread &spread, const Spread &kept)
{
    printf("%-10s %-34s %6d %10.3f %10.3f", way, opened, spread.count, spread.median, spread.p90);
    if (&spread != &kept)
        printf(" %+13.3f", spread.median - kept.median);
    printf("\n");
}

void connectionTable(const std::vector<Way> &ways)
{
    for (const Way &way : ways)
        way.plc->setBaud(0);
    printf("\n== What a call pays for its connection: one-word reads through the plugin's transports alone, "
           "simulator unpaced ==\n");
    printf("   once: reads on a line opened once and kept open; per read: the line opened (pty: open, locks,\n"
           "   termios; rfc2217://: the connect, then BINARY, the COM-PORT-OPTION and the line settings agreed),\n"
           "   the read, the line closed, as each plugin call does. connection: the median's difference to once.\n");
    printf("%-10s %-34s %6s %10s %10s %13s\n", "line", "opened", "calls", "median ms", "p90 ms", "connection ms");
    // What the connection costs on each way, back to back and apart.
    std::vector<std::pair<double, double>> connection;
    for (const Way &way : ways) {
        const Spread once = keptOpen(way);
        const Spread backToBack = openedPerRead(way, connectionCalls, 0);
        const Spread apart = openedPerRead(way, apartCalls, apartMs);
        connectionRow(way.name, "once", once, once);
        connectionRow("", "per read, back to back", backToBack, once);
        connectionRow("", qPrintable(QStringLiteral("per read, %1 ms apart").arg(apartMs)), apart, once);
        connection.emplace_back(backToBack.median - once.median, apart.median - once.median);
    }
    const auto &socket = connection[1];
    const auto &rfc2217 = connection[2];
    printf("RFC 2217 negotiation per call (connection over rfc2217:// less over socket://): %.3f ms back to back, "
           "%.3f ms %d ms apart\n", rfc2217.first - socket.first, rfc2217.second - socket.second, apartMs);
}

void serveOrFail(Ser2net &server, const QString &device)
{
    if (!server.start(device, QLatin1String(serverLine)))
        failBench(QStringLiteral("ser2net: ") + server.errorText());
}

} // namespace

int main()
{
    wakeOnTime();
    // Static, so that the servers, children of this process, are killed at
    // the exit of a benchmark that gives up too.
    static SimulatedPlc plcs[3];
    for (SimulatedPlc &plc : plcs)
        startOrFail(plc);
    static Ser2net raw(Ser2net::Accepter::Raw);
    static Ser2net telnet(Ser2net::Accepter::Rfc2217);
    serveOrFail(raw, plcs[1].devicePath());
    serveOrFail(telnet, plcs[2].devicePath());
    const std::vector<Way> ways = {{"pty", &plcs[0], plcs[0].devicePath()},
                                   {"socket://", &plcs[1], raw.portText()},
                                   {"rfc2217://", &plcs[2], telnet.portText()}};
    const BenchPlugin plugin;

    readTable(plugin.get(), ways, 0);
    readTable(plugin.get(), ways, pacedBaud);
    connectionTable(ways);
    return 0;
}
