#include "tests/support/pseudoterminal.h"

#include <unistd.h>

PseudoTerminal::~PseudoTerminal()
{
    close();
}

bool PseudoTerminal::open(TerminalMode mode, int terminalFlags)
{
    close();
    const PtyPair pty = openPtyPair(mode, 0, terminalFlags);
    master = pty.master;
    terminal = pty.terminal;
    path = pty.path;
    error = pty.error;
    return pty.isOpen();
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
