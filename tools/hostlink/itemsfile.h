#ifndef ITEMSFILE_H
#define ITEMSFILE_H

#include "tools/hostlink/itemargument.h"

#include <QList>
#include <QString>

// The items of a CSV file (RFC 4180: commas, fields in double quotes with
// their quotes doubled, a line end inside quotes kept), for --items. The
// first line names the columns, in any order and case: address and type,
// value to write, and name, which every output shows beside the address.
// Lines that begin with "#" and empty lines are passed over. A field not in
// quotes loses its blanks at both ends, as a spreadsheet's "DM100, int16"
// means; one in quotes is taken as it stands.
class ItemsFile
{
public:
    // Empty on success, else a message that names the file and the line.
    static QString read(const QString &path, ItemArgument::Form form, QList<ItemArgument> *items);
    // The same from the file's text, named fileName in the messages.
    static QString parse(const QString &fileName, const QString &text, ItemArgument::Form form,
                         QList<ItemArgument> *items);
};

#endif // ITEMSFILE_H
