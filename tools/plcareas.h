#ifndef PLCAREAS_H
#define PLCAREAS_H

#include <QByteArray>

// The driver's memory-area table as a simulated PLC serves it: a memory
// area for each designator, reached by the commands whose header carries
// that area's letter after "R" or "W". Read from the driver's own table,
// so that what the PLC holds and what the driver names stay one list.
class PlcAreas
{
public:
    // Made once, on first use; read-only after that, from any thread.
    static const PlcAreas &table();

    // Every designator once, in the table's order.
    const QByteArray &designators() const { return designatorList; }
    // The designator of the area whose commands carry this letter (A for
    // J, T for C); 0 for a letter that no area's commands carry.
    char areaOfHeader(char letter) const { return areaByHeader[uchar(letter)]; }
    // Whether the area is one of banks (EM), whose commands carry the bank
    // before the first word.
    bool hasBanks(char designator) const { return bankedList.contains(designator); }

private:
    PlcAreas();

    QByteArray designatorList;
    QByteArray bankedList;
    char areaByHeader[256] = {};
};

#endif // PLCAREAS_H
