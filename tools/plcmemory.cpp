#include "tools/plcmemory.h"

#include "tools/plcareas.h"

PlcMemory::PlcMemory()
    : words(PlcAreas::table().designators().size() * wordsPerArea, 0)
{
}

bool PlcMemory::holds(char designator, int first, int count) const
{
    return cell(designator, first) >= 0 && count >= 0 && first + count <= wordsPerArea;
}

quint16 PlcMemory::word(char designator, int wordNo) const
{
    const int at = cell(designator, wordNo);
    return at < 0 ? 0 : words.at(at);
}

void PlcMemory::setWord(char designator, int wordNo, quint16 value)
{
    const int at = cell(designator, wordNo);
    if (at >= 0)
        words[at] = value;
}

// -1 for no such word.
int PlcMemory::cell(char designator, int wordNo) const
{
    const int area = PlcAreas::table().designators().indexOf(designator);
    if (area < 0 || wordNo < 0 || wordNo >= wordsPerArea)
        return -1;
    return area * wordsPerArea + wordNo;
}
