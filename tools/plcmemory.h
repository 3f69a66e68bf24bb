#ifndef PLCMEMORY_H
#define PLCMEMORY_H

#include <QVector>

// The words of every memory area a simulated PLC keeps, all 0 at first: an
// area for each designator of the driver's area table (PlcAreas), words 0 to
// 9999. Not locked: its owner serialises the calls.
class PlcMemory
{
public:
    static const int wordsPerArea = 10000;

    PlcMemory();

    // Whether the area has count words from first on; false for a
    // designator that names no area.
    bool holds(char designator, int first, int count) const;
    // An unknown designator or word reads as 0 and is not written.
    quint16 word(char designator, int wordNo) const;
    void setWord(char designator, int wordNo, quint16 value);

private:
    int cell(char designator, int wordNo) const;

    QVector<quint16> words;
};

#endif // PLCMEMORY_H
