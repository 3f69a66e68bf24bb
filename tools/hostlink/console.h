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
};

#endif // CONSOLE_H
