#ifndef PROCESSTEXT_H
#define PROCESSTEXT_H

#include <QString>

// How a process that keeps a port from us is named in what people read:
// "process 4242 (picocom)". The name is the one the system shows (its
// command name), and is left out where the system hides it.
class ProcessText
{
public:
    // The command name from /proc; empty when the process is gone or hidden.
    static QString commandName(int pid);
    static QString of(int pid, const QString &name);
    static QString of(int pid);
};

#endif // PROCESSTEXT_H
