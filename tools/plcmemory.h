#ifndef PLCMEMORY_H
#define PLCMEMORY_H

#include <QVector>

// The words of every memory area a simulated PLC keeps, all 0 at first: an
// area for each designator of the driver's area table (PlcAreas), words 0 to
// 9999, and of an area of banks (EM) banks 0 to C hex, as a CS/CJ CPU has
// them, of as many words each. Not locked: its owner serialises the calls.
class PlcMemory
{
public:
    static const int wordsPerArea = 10000;
    static const int emBanks = 0xD;
    // The bank of a word in an area without banks.
    static const int noBank = -1;

    PlcMemory();

    // Whether the area (and in an area of banks, the bank) has count words
    // from first on; false for a designator that names no area, a bank the
    // PLC lacks, a bank in an area without banks, or none in one with them.
    bool holds(char designator, int first, int count, int bank = noBank) const;
    // An unknown designator, bank or word reads as 0 and is not written.
    quint16 word(char designator, int wordNo, int bank = noBank) const;
    void setWord(char designator, int wordNo, quint16 value, int bank = noBank);

private:
    int cell(char designator, int wordNo, int bank) const;

    QVector<quint16> words;
};

#endif // PLCMEMORY_H
