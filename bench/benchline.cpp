/*
 * Shared set-up for benchmark programs: the failure exit, timer slack and the host's records.
 */
#include "bench/benchline.h"

#include "tests/support/deviceonline.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <sys/prctl.h>

void failBench(const QString &what)
{
    fprintf(stderr, "%s: %s\n", program_invocation_short_name, qPrintable(what));
    // exit() does not unwind the stack, so destructors of the callers' locals do not run.
    exit(1);
}

void wakeOnTime()
{
    // 1 ns is the smallest slack; 0 would restore the default.
    prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
}

LogList benchDevice(const QString &port, const QString &timeoutMs)
{
    return deviceOnLine(QStringLiteral("bench"), port, timeoutMs);
}

DataItem benchItem(const QString &name, const QString &address, const QString &dataType)
{
    DataItem item;
    item.item.name = name;
    item.item.properties[QStringLiteral("address")] = address;
    item.item.properties[QStringLiteral("data_type")] = dataType;
    return item;
}
