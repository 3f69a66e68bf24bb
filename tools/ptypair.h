#ifndef PTYPAIR_H
#define PTYPAIR_H

#include <QString>

// How the terminal side of a fresh pseudo-terminal is set up: as the kernel
// makes it (line editing, echo), or raw, passing every byte as it comes.
enum class PtyMode { Cooked, Raw };

// The two sides of a pseudo-terminal. Whoever serves the line keeps the
// terminal side open as well, for as long as the line lives: once the last
// descriptor of the terminal side closes, the master reads EIO, so a client
// closing its own would otherwise hang the line up.
struct PtyPair {
    int master = -1;
    int terminal = -1;
    QString path;  // the terminal side's name, which a client opens as its serial port
    QString error; // which call failed and why, when the pair is not open

    bool isOpen() const { return master >= 0 && terminal >= 0; }
};

// Opens a fresh pseudo-terminal, both sides read-write, neither as the
// controlling terminal, both close-on-exec; masterFlags are status flags
// for the master (O_NONBLOCK), terminalFlags are added to the terminal
// side's open(). On failure nothing is left open.
PtyPair openPtyPair(PtyMode mode, int masterFlags = 0, int terminalFlags = 0);

// The terminal side of a master opened elsewhere (a port that opened
// /dev/ptmx itself), granted and unlocked; empty on failure, errno set.
QString unlockedTerminalPath(int master);

// Opens a terminal side by its path, as a client of the line does:
// read-write, no controlling terminal, close-on-exec, plus flags. -1 on
// failure, errno set.
int openTerminal(const QString &path, int flags = 0);

#endif // PTYPAIR_H
