#ifndef STATEITEMS_H
#define STATEITEMS_H

#include "addressing/plcitem.h"

#include <QString>
#include <QStringList>

// The addresses that name the PLC's state and the line's counts rather than
// memory words: "_" and a name, each taken whole and in any case, as area
// names are. A text that is not one of them whole ("_MODE1", " _MODE") is
// an area address, and the area table judges it.
class StateItems
{
public:
    // The kind an address names; Words for every other text.
    static ItemKind kindOf(const QString &address);
    // As listed, e.g. "_MODE"; empty for Words.
    static QString nameOf(ItemKind kind);
    // Every name, in the order listed.
    static QStringList names();
    // The line's counts, which come from no exchange.
    static bool isCount(ItemKind kind);
    // Whether the kind has a number beside its text: the mode (as the
    // set-mode command numbers it), the error words and the counts. The
    // message, the model and the clock are texts alone.
    static bool hasNumber(ItemKind kind);
};

#endif // STATEITEMS_H
