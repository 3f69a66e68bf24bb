#include "tools/plcmemory.h"

#include "tools/plcareas.h"

// An area each for the designators, then the banks; the words of an area
// of banks stand in its banks alone.
PlcMemory::PlcMemory()
    : words((PlcAreas::table().designators().size() + emBanks) * wordsPerArea, 0)
{
}

bool PlcMemory::holds(char designator, int first, int count, int bank) const
{
    return cell(designator, first, bank) >= 0 && count >= 0 && first + count <= wordsPerArea;
}

quint16 PlcMemory::word(char designator, int wordNo, int bank) const
{
    const int at = cell(designator, wordNo, bank);
    return at < 0 ? 0 : words.at(at);
}

void PlcMemory::setWord(char designator, int wordNo, quint16 value, int bank)
{
    const int at = cell(designator, wordNo, bank);
    if (at >= 0)
        words[at] = value;
}

// -1 for no such word.
int PlcMemory::cell(char designator, int wordNo, int bank) const
{
    const PlcAreas &areas = PlcAreas::table();
    const int area = areas.designators().indexOf(designator);
    if (area < 0 || wordNo < 0 || wordNo >= wordsPerArea)
        return -1;
    if (!areas.hasBanks(designator))
        return bank == noBank ? area * wordsPerArea + wordNo : -1;
    if (bank < 0 || bank >= emBanks)
        return -1;
    return (areas.designators().size() + bank) * wordsPerArea + wordNo;
}
