#ifndef TESTS_SUPPORT_PSEUDOTERMINAL_H
#define TESTS_SUPPORT_PSEUDOTERMINAL_H

#include <QString>

// A fresh pseudo-terminal for a test or a benchmark that plays the far end
// of a line on its master side. The terminal side is held open as well, for
// the whole life of the object: when the last descriptor of the terminal
// side closes, the master reads EIO, so a client closing its own would
// otherwise hang the line up.
class PseudoTerminal
{
public:
    enum TerminalMode { Cooked, Raw };

    PseudoTerminal() = default;
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    // Opens both sides, close-on-exec; terminalFlags go to the terminal
    // side's open() (O_NONBLOCK). false and errorText() on failure.
    bool open(TerminalMode mode = Cooked, int terminalFlags = 0);
    bool isOpen() const { return master >= 0 && terminal >= 0; }
    int masterFd() const { return master; }
    int terminalFd() const { return terminal; }
    // The terminal side's name, which a client opens as its serial port.
    QString terminalPath() const { return path; }
    QString errorText() const { return error; }

    // Closes the master side: the terminal side's line is hung up.
    void closeMaster();
    void close();

    // The terminal side of a master that was opened elsewhere (a port that
    // opened /dev/ptmx itself), unlocked; empty on failure.
    static QString unlockedTerminalPath(int master);

private:
    bool failed(const char *call);

    int master = -1;
    int terminal = -1;
    QString path;
    QString error;
};

// Opens a terminal side by its path, as a client of the line does:
// read-write, no controlling terminal, close-on-exec, plus flags.
int openTerminal(const QString &path, int flags = 0);

#endif // TESTS_SUPPORT_PSEUDOTERMINAL_H
