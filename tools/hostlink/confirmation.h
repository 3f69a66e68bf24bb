#ifndef CONFIRMATION_H
#define CONFIRMATION_H

#include <QString>

// A question to the person at the terminal, before the program does what
// cannot be taken back. Only "yes" typed out agrees: a stray key, an empty
// line or the end of input do not.
class Confirmation
{
public:
    // Whether standard input is a terminal, where someone can answer; from
    // a pipe, a file or nothing no answer is anyone's.
    static bool possible();
    // Puts the question on standard error and reads one line from standard
    // input; true for "yes" alone, blanks around it aside.
    static bool ask(const QString &question);
};

#endif // CONFIRMATION_H
