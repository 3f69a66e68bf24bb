// hostlink_soak [SECONDS] [SEED]: read and write calls through the loaded
// plugin against a simulated PLC that misbehaves at random, for SECONDS
// (default 120). Exits 1 when a wrong value, a wrong outcome or a leak was seen.

#include "tests/soak/soak.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <random>

namespace {

// For markers and status reads, only the faults they are given.
void printFaults(const char *what, const qint64 (&counts)[FaultKinds], bool markers)
{
    std::printf("soak: %s:", what);
    const char *separator = "";
    for (int fault = 1; fault < FaultKinds; ++fault) {
        if (markers && !LineModel::suitsMarker(fault))
            continue;
        std::printf("%s %s %lld", separator, LineModel::faultName(fault), counts[fault]);
        separator = ",";
    }
    std::printf("; without fault %lld\n", counts[NoFault]);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 120;
    const quint64 seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : std::random_device()();
    // Short, so that many calls fit; the faults are scaled to it.
    const int timeoutMs = 150;
    std::printf("soak: seed %llu, %d s, time-out %d ms\n", static_cast<unsigned long long>(seed), seconds, timeoutMs);
    std::fflush(stdout);

    Soak soak(seed, timeoutMs);
    if (!soak.start())
        return 2;
    soak.run(seconds);

    const Soak::Totals &t = soak.totals();
    std::printf("soak: calls %lld (reads %lld, writes %lld, on a vanished line %lld), items %lld, commands %lld "
                "(sync markers %lld, status reads %lld)\n",
                t.calls, t.readCalls, t.writeCalls, t.deadLineCalls, t.items, t.commands, t.markers, t.statusReads);
    printFaults("faults injected", t.faults, false);
    printFaults("faults injected into markers", t.markerFaults, true);
    printFaults("faults injected into status reads", t.statusReadFaults, true);
    std::printf("soak: calls that ended at a time-out, by the cause they had to name:");
    for (int cause = 0; cause < CauseModel::Kinds; ++cause)
        std::printf("%s %s %lld", cause == 0 ? "" : ",", CauseModel::kindName(cause), t.causes[cause]);
    std::printf("\n");
    std::printf("soak: simulated PLCs started anew %lld\n", t.plcRestarts);
    std::printf("soak: descriptors %d after warm-up, %d at the end; resident memory %lld kB after warm-up, "
                "%lld kB at the end\n",
                t.descriptorsAtWarmUp, t.descriptorsAtEnd, t.residentKbAtWarmUp, t.residentKbAtEnd);
    std::printf("soak: wrong values %lld, wrong outcomes %lld, leaks %lld\n", t.wrongValues, t.wrongOutcomes,
                t.leaks);
    return t.wrongValues == 0 && t.wrongOutcomes == 0 && t.leaks == 0 ? 0 : 1;
}
