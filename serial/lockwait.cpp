#include "serial/lockwait.h"

#include "serial/transport.h"

#include <cerrno>
#include <ctime>

#include <sys/file.h>

namespace {

// A program that polls for a lock as we do takes it within this long of
// its release.
const long retryNs = 5000000;

} // namespace

bool LockWait::again(qint64 deadlineNs)
{
    if (Transport::clockNs() >= deadlineNs)
        return false;
    const timespec pause = {0, retryNs};
    nanosleep(&pause, nullptr);
    return true;
}

int LockWait::flockUntil(int fd, qint64 deadlineNs)
{
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error != EWOULDBLOCK || !again(deadlineNs))
            return error;
    }
}
