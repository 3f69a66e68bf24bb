#include "tools/plcmemory.h"

#include <cstring>

namespace {

const char areaDesignators[] = "RHALTDX#$%I";
const int areaCount = int(sizeof(areaDesignators)) - 1;

} // namespace

PlcMemory::PlcMemory()
    : words(areaCount * wordsPerArea, 0)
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
    const char *area = designator ? strchr(areaDesignators, designator) : nullptr;
    if (!area || wordNo < 0 || wordNo >= wordsPerArea)
        return -1;
    return int(area - areaDesignators) * wordsPerArea + wordNo;
}
