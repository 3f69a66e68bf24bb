#ifndef PORTUSERS_H
#define PORTUSERS_H

#include <QList>
#include <QString>

// The other processes that have a port open, as /proc shows them (only the
// processes whose descriptors this user may look at): those that hold its
// lock (flock, or the port's lock file), which makes the plugin's calls wait
// and fail, and those that have it open without one, whose reads may take
// the PLC's answers.
class PortUsers
{
public:
    struct User {
        int pid = 0;
        QString name; // the process's command name
        bool locked = false;   // holds the port's flock
        bool lockFile = false; // the port's lock file holds its id
        bool holdsLock() const { return locked || lockFile; }
    };

    // Everyone but this process that has the device path names open. A
    // pseudo-terminal's far end, the process that holds its master, always
    // has its terminal side open too and counts only where it holds the lock.
    static QList<User> of(const QString &path);
    // Those that have the port open without its lock and keep it so. A
    // program that waits for the lock has the port open without one until
    // it gets it; so while the lock is held (by anyone: the kernel's list of
    // locks shows them all) the users are looked at again, up to waitMs,
    // and once it is free, for a short while more, in which a waiter takes
    // it. One seen to wait in the kernel for the lock is none of them, nor
    // one the lock was never seen free for long enough to tell. The holder
    // of a live lock file holds the port as one that holds flock does;
    // programs that go by lock files take theirs before they open the port,
    // so none of them waits with the port open.
    static QList<User> openWithoutLock(const QString &path, int waitMs);
    // "process 4242 (minicom)", the users joined with ", ".
    static QString describe(const QList<User> &users);
};

#endif // PORTUSERS_H
