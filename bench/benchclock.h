#ifndef BENCHCLOCK_H
#define BENCHCLOCK_H

// What one measured run cost: wall time, the CPU time of the thread that ran
// the master's side, and the CPU time of every other thread of the process
// (the simulated PLC's or the Modbus slave's serving thread).
struct RunCost {
    double wallSeconds = 0;
    double masterCpuSeconds = 0;
    double peerCpuSeconds = 0;
};

// Started on the master's thread, stopped on the same thread.
class Stopwatch
{
public:
    Stopwatch();
    RunCost stop() const;

private:
    double wall;
    double thread;
    double process;
};

double monotonicSeconds();
long long monotonicNs();
// Sleeps until the CLOCK_MONOTONIC time deadlineNs, as the simulator sleeps
// between the characters it paces.
void sleepUntilNs(long long deadlineNs);

#endif // BENCHCLOCK_H
