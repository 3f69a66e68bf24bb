#include "tools/ptypair.h"

#include "tools/failedcall.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// nullptr when the master's terminal side can be opened by *path, else the
// call that failed. ptsname_r, not ptsname: other threads open lines too.
const char *unlock(int master, QString *path)
{
    if (grantpt(master) != 0)
        return "grantpt";
    if (unlockpt(master) != 0)
        return "unlockpt";
    char name[128];
    if (ptsname_r(master, name, sizeof name) != 0)
        return "ptsname_r";
    *path = QString::fromLocal8Bit(name);
    return nullptr;
}

bool makeRaw(int terminal, QString *error)
{
    termios settings;
    if (tcgetattr(terminal, &settings) != 0) {
        *error = failedCall("tcgetattr");
        return false;
    }
    cfmakeraw(&settings);
    if (tcsetattr(terminal, TCSANOW, &settings) != 0) {
        *error = failedCall("tcsetattr");
        return false;
    }
    return true;
}

bool addStatusFlags(int fd, int flags, QString *error)
{
    const int now = fcntl(fd, F_GETFL);
    if (now < 0 || fcntl(fd, F_SETFL, now | flags) < 0) {
        *error = failedCall("fcntl");
        return false;
    }
    return true;
}

// Both sides, as far as they came, so that a failure leaves nothing open.
PtyPair closed(PtyPair pair)
{
    for (int *fd : {&pair.master, &pair.terminal}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    return pair;
}

} // namespace

PtyPair openPtyPair(PtyMode mode, int masterFlags, int terminalFlags)
{
    PtyPair pair;
    pair.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (pair.master < 0) {
        pair.error = failedCall("posix_openpt");
        return pair;
    }
    if (const char *call = unlock(pair.master, &pair.path)) {
        pair.error = failedCall(call);
        return closed(pair);
    }
    pair.terminal = openTerminal(pair.path, terminalFlags);
    if (pair.terminal < 0) {
        pair.error = pair.path + QStringLiteral(": ") + failedCall("open");
        return closed(pair);
    }
    if ((mode == PtyMode::Raw && !makeRaw(pair.terminal, &pair.error))
        || (masterFlags != 0 && !addStatusFlags(pair.master, masterFlags, &pair.error)))
        return closed(pair);
    return pair;
}

QString unlockedTerminalPath(int master)
{
    QString path;
    return unlock(master, &path) ? QString() : path;
}

int openTerminal(const QString &path, int flags)
{
    return ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | flags);
}
