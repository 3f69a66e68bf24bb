#include "tests/support/pseudoterminal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(TerminalMode mode, int terminalFlags)
{
    close();
    master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return failed("posix_openpt");
    path = unlockedTerminalPath(master);
    if (path.isEmpty())
        return failed("grantpt/unlockpt/ptsname_r");
    terminal = openTerminal(path, terminalFlags);
    if (terminal < 0)
        return failed("open");
    if (mode == Cooked)
        return true;
    termios settings;
    if (tcgetattr(terminal, &settings) != 0)
        return failed("tcgetattr");
    cfmakeraw(&settings);
    if (tcsetattr(terminal, TCSANOW, &settings) != 0)
        return failed("tcsetattr");
    return true;
}

void PseudoTerminal::closeMaster()
{
    if (master < 0)
        return;
    ::close(master);
    master = -1;
}

void PseudoTerminal::close()
{
    closeMaster();
    if (terminal >= 0)
        ::close(terminal);
    terminal = -1;
}

QString PseudoTerminal::unlockedTerminalPath(int master)
{
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0)
        return QString();
    return QString::fromLocal8Bit(name);
}

bool PseudoTerminal::failed(const char *call)
{
    error = QString::fromLatin1(call) + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(errno));
    return false;
}

int openTerminal(const QString &path, int flags)
{
    return ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC | flags);
}
