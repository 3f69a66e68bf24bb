#include "tools/hostlink/stopsignals.h"

#include <cerrno>
#include <ctime>

#include <pthread.h>

namespace {

timespec deadlineIn(int ms)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    now.tv_sec += ms / 1000;
    now.tv_nsec += long(ms % 1000) * 1000000;
    if (now.tv_nsec >= 1000000000) {
        ++now.tv_sec;
        now.tv_nsec -= 1000000000;
    }
    return now;
}

// What is left until the deadline, zero once it has passed.
timespec leftUntil(const timespec &deadline)
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left = {deadline.tv_sec - now.tv_sec, deadline.tv_nsec - now.tv_nsec};
    if (left.tv_nsec < 0) {
        --left.tv_sec;
        left.tv_nsec += 1000000000;
    }
    if (left.tv_sec < 0)
        left = {0, 0};
    return left;
}

} // namespace

StopSignals::StopSignals()
{
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    struct sigaction hangUp;
    if (sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN)
        sigaddset(&stops, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

bool StopSignals::wait(int ms)
{
    // A stop, once asked for, stays asked for: the signal itself is gone.
    if (taken != 0)
        return true;
    if (ms < 0)
        return sigwait(&stops, &taken) == 0;
    const timespec deadline = deadlineIn(ms);
    for (;;) {
        const timespec left = leftUntil(deadline);
        const int signal = sigtimedwait(&stops, nullptr, &left);
        if (signal > 0) {
            taken = signal;
            return true;
        }
        // Another signal (a stop of the terminal, say) must not cut the pause short.
        if (errno != EINTR)
            return false;
    }
}
