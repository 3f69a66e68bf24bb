#ifndef ITEMARGUMENT_H
#define ITEMARGUMENT_H

#include <QString>

// One item as named on the command line: ADDRESS:TYPE to read it,
// ADDRESS:TYPE=VALUE to write it.
class ItemArgument
{
public:
    enum Form { ToRead, ToWrite };

    // Empty on success, else a message that says what is wrong with the text.
    QString parse(const QString &text, Form form);

    QString label; // the text up to any "=", as the user wrote it
    QString address;
    int dataType = -1;
    QString typeName;
    QString value;
};

#endif // ITEMARGUMENT_H
