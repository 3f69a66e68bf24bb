#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

#include <csignal>

// SIGINT and SIGTERM as requests to stop. They are blocked from construction
// on, for the rest of the process and for threads started afterwards, and are
// taken only where the program waits: a signal during a read lets the read
// finish, so the program always ends between two rounds. The mask is never
// lifted again: a second signal still pending would then kill the program on
// its way out.
class StopSignals
{
public:
    StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Waits up to ms milliseconds (negative: for ever); true as soon as a stop
    // has been asked for, also when it came before the call.
    bool wait(int ms);

private:
    sigset_t stops;
};

#endif // STOPSIGNALS_H
