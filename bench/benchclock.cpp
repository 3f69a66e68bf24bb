/*
 * Reads the kernel's clocks to price a run: a Stopwatch samples wall, thread and process time when
 * built, and stop() subtracts those samples from fresh ones.
 */
#include "bench/benchclock.h"

#include <cerrno>
#include <ctime>

namespace {

double secondsOf(clockid_t clock)
{
    timespec now;
    clock_gettime(clock, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

} // namespace

double monotonicSeconds()
{
    return secondsOf(CLOCK_MONOTONIC);
}

long long monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

void sleepUntilNs(long long deadlineNs)
{
    // The deadline is absolute, so restarting after a signal (EINTR) adds no delay, and a deadline
    // already past returns at once.
    const timespec deadline = {time_t(deadlineNs / 1000000000LL), long(deadlineNs % 1000000000LL)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

Stopwatch::Stopwatch()
    : wall(monotonicSeconds()),
      thread(secondsOf(CLOCK_THREAD_CPUTIME_ID)),
      process(secondsOf(CLOCK_PROCESS_CPUTIME_ID))
{
}

RunCost Stopwatch::stop() const
{
    RunCost cost;
    const double processNow = secondsOf(CLOCK_PROCESS_CPUTIME_ID);
    const double threadNow = secondsOf(CLOCK_THREAD_CPUTIME_ID);
    cost.wallSeconds = monotonicSeconds() - wall;
    cost.masterCpuSeconds = threadNow - thread;
    // Process time covers all threads: 3 s of it less 2 s on this thread leaves 1 s for the
    // others.
    cost.peerCpuSeconds = (processNow - process) - cost.masterCpuSeconds;
    return cost;
}
