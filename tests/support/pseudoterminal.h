#ifndef TESTS_SUPPORT_PSEUDOTERMINAL_H
#define TESTS_SUPPORT_PSEUDOTERMINAL_H

#include "tools/ptypair.h"

#include <QString>

// A fresh pseudo-terminal for a test or a benchmark that plays the far end
// of a line on its master side. The terminal side is held open as well, for
// the whole life of the object (see PtyPair).
class PseudoTerminal
{
public:
    using TerminalMode = PtyMode;
    static constexpr PtyMode Cooked = PtyMode::Cooked;
    static constexpr PtyMode Raw = PtyMode::Raw;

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

private:
    int master = -1;
    int terminal = -1;
    QString path;
    QString error;
};

#endif // TESTS_SUPPORT_PSEUDOTERMINAL_H
