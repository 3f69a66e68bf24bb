#ifndef BENCH_BENCHLINE_H
#define BENCH_BENCHLINE_H

#include "host/hostrecords.h"
#include "tools/simulatedplc.h"

#include <QString>

// What every benchmark program sets up before it measures, beside the
// plugin (BenchPlugin): the simulated PLC, the host's lists, and the way it
// gives up. A benchmark that cannot do its work prints why and ends; a wrong
// figure is worse than none.

// "<program>: what" on standard error, then exit status 1.
[[noreturn]] void failBench(const QString &what);

// Starts the PLC serving, or ends the program. Inline, so that a program
// that starts no PLC links none: the simulator's static start-up work would
// move the heap under the instructions that bench_instructions counts.
inline void startOrFail(SimulatedPlc &plc)
{
    if (!plc.start())
        failBench(QStringLiteral("simulated PLC: ") + plc.errorText());
}

// The simulator paces every character with an absolute sleep; without timer
// slack each sleep wakes on time, as a UART's characters do, where the
// default slack lets it wake tens of microseconds late. Threads started
// afterwards (the simulator's) inherit it.
void wakeOnTime();

// A device named "bench" on port, as a host hands it over for one call,
// without items; a null timeoutMs keeps the plugin's default.
LogList benchDevice(const QString &port, const QString &timeoutMs);
// One item of a host's list: its name, its "address" and its "data_type",
// the code's decimal text. Given as the host's own text, not made from a
// number here, so that what the plugin copies out of the list is what it
// was measured with.
DataItem benchItem(const QString &name, const QString &address, const QString &dataType);

#endif // BENCH_BENCHLINE_H
