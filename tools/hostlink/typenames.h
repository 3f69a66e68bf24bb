#ifndef TYPENAMES_H
#define TYPENAMES_H

#include <QString>
#include <QStringList>

// The data-type names a user types after the address ("DM100:int16"), and the
// plugin's data-type codes they stand for.
class TypeNames
{
public:
    // The code of a name in any case, or of a code given as decimal digits;
    // -1 for anything else.
    static int codeOf(const QString &text);
    // The name of a code; its decimal text when the code has no name.
    static QString nameOf(int code);
    static QStringList names();
    // The PLC words a value of a named type takes; 1 for a code without a name.
    static int wordsOf(int code);
};

#endif // TYPENAMES_H
