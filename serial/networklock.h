#ifndef NETWORKLOCK_H
#define NETWORKLOCK_H

#include "serial/uucplock.h"

#include <QByteArray>
#include <QString>

// A device server's port held against the other programs of this machine
// for one call, as a serial port is held with flock: two of them on one
// server port would read each other's answers through it. The lock is
// flock on a file "LCK..tcp_<address>_<port>" in the lock folder, named by
// the address the host resolved to, so that a server reached by its name
// and by its address is one lock.
//
// The holder removes the file as it lets go, and a taker that gets the
// lock on a file no longer under its name takes the name's new one
// instead: whoever holds the lock holds the file the name leads to.
// Owns its descriptor: it is neither copied nor moved.
class NetworkLock
{
public:
    enum class Outcome {
        Taken,    // held until release()
        Busy,     // another process held it to the deadline; errorText names it
        NoFolder, // the folder cannot be written: nothing is held
        Failed,   // errorText says why
    };

    explicit NetworkLock(const QString &folder = UucpLock::defaultFolder());
    NetworkLock(const NetworkLock &) = delete;
    NetworkLock &operator=(const NetworkLock &) = delete;
    ~NetworkLock();

    // The file's name for an address (4 bytes for IPv4, 16 for IPv6, in
    // network order) and a port: "LCK..tcp_10.0.0.5_4001". An IPv6
    // address is written with each ':' made '_' ("LCK..tcp_fe80__1_4001"),
    // which the name still tells apart, since the port follows the last
    // '_'. Empty for an address of another length.
    static QString nameFor(const QByteArray &address, quint16 port);

    // Takes the lock, waiting for another process to let go until
    // deadlineNs (on Transport::clockNs()).
    Outcome take(const QByteArray &address, quint16 port, qint64 deadlineNs);
    void release();
    bool isHeld() const { return held; }

    // The lock file last tried, for the texts.
    QString filePath;
    // Why the last take did not take the lock.
    QString errorText;
    // Set once in a process, by the first take that finds the folder
    // unusable: the line the log is to have of it.
    QString note;

private:
    enum class Opened { Open, NoFolder, Failed };

    Opened openFile();
    Opened cannotOpen(int error, const char *call);
    Outcome refuse(int error);
    bool stillNamed() const;
    void closeFile();

    QString lockFolder;
    int fd = -1;
    bool held = false;
    // The process that took the lock; a child after fork shares the lock
    // but does not remove the file.
    int heldBy = 0;
};

#endif // NETWORKLOCK_H
