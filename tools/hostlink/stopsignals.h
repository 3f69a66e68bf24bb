#ifndef STOPSIGNALS_H
#define STOPSIGNALS_H

#include <csignal>

// SIGINT, SIGTERM and SIGHUP as requests to stop. They are blocked from
// construction on, for the rest of the process and for threads started
// afterwards, and are taken only where the program waits or asks: a signal
// during an exchange lets the exchange finish, so the program always ends
// between two items, with the port's settings put back. The mask is never
// lifted again: a second signal still pending would then kill the program on
// its way out.
// SIGHUP (the terminal or the ssh session closed) is left alone when the
// program started with it ignored, as under nohup: it is then meant to
// outlive its terminal.
class StopSignals
{
public:
    StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Waits up to ms milliseconds (negative: for ever); true as soon as a stop
    // has been asked for, also when it came before the call.
    bool wait(int ms);
    // Whether a stop has been asked for by now, without waiting.
    bool requested() { return wait(0); }
    // The signal that asked for the stop, 0 while none has.
    int signal() const { return taken; }

private:
    sigset_t stops;
    int taken = 0;
};

#endif // STOPSIGNALS_H
