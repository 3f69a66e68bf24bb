#ifndef PLURAL_H
#define PLURAL_H

#include <QString>

// A count with its noun: "1 round", "3 rounds".
class Plural
{
public:
    static QString of(int n, const char *one, const char *many);
};

#endif // PLURAL_H
