#ifndef ITEMARGUMENT_H
#define ITEMARGUMENT_H

#include <QList>
#include <QString>

// One item as named on the command line: ADDRESS:TYPE to read it,
// ADDRESS:TYPE=VALUE to write it; ADDRESS:TYPE*COUNT names COUNT items to
// read, one after the other from ADDRESS.
class ItemArgument
{
public:
    enum Form { ToRead, ToWrite };

    // Empty on success, else a message that says what is wrong with the text.
    QString parse(const QString &text, Form form);
    // The items named: COUNT of them, each at the word after the last one's
    // words (a bool at the next bit); empty with *error when one would lie
    // past the area's last word.
    QList<ItemArgument> expanded(QString *error) const;

    QString label; // the text up to any "=", as the user wrote it
    QString address;
    int dataType = -1;
    QString typeName;
    QString value; // to write: an integer given in hex ("0x1F") is in decimal here
    QString name;  // what the user calls it (from an items file); empty: none
    int count = 1;
};

#endif // ITEMARGUMENT_H
