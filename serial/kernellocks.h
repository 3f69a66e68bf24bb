#ifndef KERNELLOCKS_H
#define KERNELLOCKS_H

#include <QSet>

#include <sys/stat.h>

// The flock locks on one file as the kernel lists them (/proc/locks), which
// shows every process's locks whoever may look at the process itself: the
// one that holds it, and those that wait for it in a blocking flock.
class KernelLocks
{
public:
    static KernelLocks on(const struct stat &file);

    bool held = false;
    // The holder's process id; 0 where the kernel does not show it (a
    // process of another pid namespace).
    int holder = 0;
    QSet<int> waiting;
};

#endif // KERNELLOCKS_H
