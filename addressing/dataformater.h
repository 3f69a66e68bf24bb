#ifndef DATAFORMATER_H
#define DATAFORMATER_H

#include "addressing/datatypes.h"

#include <QByteArray>
#include <QString>

// Renders the data words of a read answer as the value text of an item.
// The data text is four hex digits per PLC word, the word of the highest
// address first, so the whole text reads as one number.
class DataFormater
{
public:
    DataFormater();

    // Replaces *data by the value text for dataType; leaves it untouched for
    // the codes that have no rendering (Bool, 15, 16, NotRead, unknown).
    void format(QByteArray *data, int dataType) const;
    // What format makes of the data, as text (UTF-8); the integer types
    // go to text without a rendering in bytes on the way.
    QString valueText(const QByteArray &data, int dataType) const;
    // Replaces *data by "1" or "0", the state of bit bitNo of the data word.
    void formatBit(QByteArray *data, int bitNo) const;
    QString dataTypesToString(DataTypes type) const;
};

#endif // DATAFORMATER_H
