#ifndef LOCKWAIT_H
#define LOCKWAIT_H

#include <QtGlobal>

// How a port that another process holds is waited for: the holder lets go
// when it will and nothing tells us when, so the lock is tried again every
// few milliseconds until the caller's deadline (on Transport::clockNs()).
class LockWait
{
public:
    // Whether to try once more: false once deadlineNs has passed, else true
    // after the pause between tries.
    static bool again(qint64 deadlineNs);
    // flock(LOCK_EX) on fd, tried until deadlineNs: 0 once it is held, else
    // the errno of the last try (EWOULDBLOCK: another still holds it).
    static int flockUntil(int fd, qint64 deadlineNs);
};

#endif // LOCKWAIT_H
