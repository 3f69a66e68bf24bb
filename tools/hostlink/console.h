#ifndef CONSOLE_H
#define CONSOLE_H

#include <QString>

// The program's two output streams. Text goes out as UTF-8 and at once, so
// that a pipe sees each line of a watch when it happens.
class Console
{
public:
    static void out(const QString &text);
    static void err(const QString &text);
    // A message of the program's own on standard error, with its name in front.
    static void complain(const QString &message);
    // A line of --verbose on standard error, after the local time it is
    // written at, so that it can be set beside the trace and a PLC's log.
    static void stamped(const QString &line);
    // "HH:mm:ss.zzz" of a time, in local time: how every line that tells
    // when something happened shows it.
    static QString timeOfDay(qint64 msSinceEpoch);
};

#endif // CONSOLE_H
