#ifndef UUCPLOCK_H
#define UUCPLOCK_H

#include <QString>

// A serial device's lock file, kept the way other serial programs (minicom,
// the uucp tools) keep theirs, so that each side sees the other's: a file
// "LCK..<device>" in the lock folder that holds its holder's process id as
// ten characters and a newline. The file of a process that is gone is stale
// and is removed by whoever wants the device next.
// Owns the file it holds: it can be moved, never copied.
class UucpLock
{
public:
    enum class Outcome {
        Taken,    // the file is ours until release()
        Busy,     // a live process holds it; errorText names it
        NoFolder, // the folder cannot be written: no file is kept
        Failed,   // errorText says why
    };

    // The folder the build names (HOSTLINK_LOCK_DIR). Compiled in apart
    // (lockfolder.cpp), so that a program chooses it by what it links.
    static QString defaultFolder();

    explicit UucpLock(const QString &folder = defaultFolder());
    UucpLock(UucpLock &&other) noexcept;
    UucpLock(const UucpLock &) = delete;
    UucpLock &operator=(const UucpLock &) = delete;
    UucpLock &operator=(UucpLock &&) = delete;
    ~UucpLock();

    // The file's name for a device, from the device's own path with every
    // link resolved: "LCK..ttyUSB0" for /dev/ttyUSB0 and for any link to
    // it, "LCK..pts_3" for /dev/pts/3, the whole path for a device outside
    // /dev ("LCK..tmp_dev_ttyS0"). A path that does not resolve is taken as
    // it is written; empty for one that is not absolute.
    static QString nameFor(const QString &devicePath);

    // What a lock file that another process holds makes of a call, with
    // the holder named when pid is not 0: "Lock file /run/lock/LCK..ttyS0:
    // the port is in use by another process: process 4242 (minicom)". The
    // lock files of network ports say it too.
    static QString busyText(const QString &filePath, int pid);
    static bool isBusyText(const QString &text);
    // Whether a file cannot be made in the folder for this error of making
    // it (no such folder, no write permission, a read-only file system):
    // the port is then used without a lock file.
    static bool folderUnusable(int error);

    // One try, without waiting: a stale file is removed and the lock taken.
    // A file that holds this process's id is taken as stale unless another
    // UucpLock of this process holds it (a second caller of one process is
    // kept off the device, as flock keeps it off).
    Outcome take(const QString &devicePath);
    // Removes the file, when it is still the one this object made.
    void release();
    bool isHeld() const { return held; }
    // The process whose file holds devicePath, as take judges it; 0 for
    // none, or for a holder that the file does not name.
    int holderOf(const QString &devicePath) const;

    QString folder() const { return lockFolder; }
    // The lock file last tried, for the texts.
    QString filePath;
    // Why the last take did not take the lock.
    QString errorText;
    // Set once in a process, by the first take that finds the folder
    // unusable: the line the log is to have of it.
    QString note;

private:
    Outcome takeFile();
    Outcome linkNew();
    Outcome refuseFolder(int error);

    QString lockFolder;
    bool held = false;
    // The file we made, told from one that replaced it after a removal.
    unsigned long long heldInode = 0;
    int heldBy = 0;
};

#endif // UUCPLOCK_H
