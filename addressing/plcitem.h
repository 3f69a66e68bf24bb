#ifndef PLCITEM_H
#define PLCITEM_H

#include <QByteArray>
#include <QString>

// What an item reads: a run of memory words, or a part of the PLC's state
// or of the line's counts, which no memory area holds (StateItems names
// them).
enum class ItemKind {
    Words,
    Mode,
    Message,
    Model,
    Errors,
    Clock,
    Answers,
    Timeouts,
    FcsErrors,
    Retries,
    Skipped,
    LastMs,
    LongestMs,
};

// One item as the cycles work with it: what its address and data type
// name, typed once from the host's texts. Planning, framing and formatting
// go by these fields alone and never read the texts again. A kind of item
// that is not a run of memory words is a kind of its own.
struct PlcItem {
    // The bank of an item in an area that has none.
    static constexpr int noBank = -1;

    ItemKind kind = ItemKind::Words; // all the fields below but the type are for Words alone
    int area = -1;        // entry of the area table the address names
    QString designator;   // of the area: items of one designator and bank share reads
    QString header;       // the letter its commands carry after "R" or "W"
    int bank = noBank;    // in an area of banks (EM), the bank its words are in
    int word = 0;         // the first word
    int bit = 0;          // after the point; 0 without one
    int dataType = -1;    // DataTypes code
    int words = 0;        // the words its command names
    QByteArray encoded;   // a write's words, as the frame carries them: the first word first

    // Whether the words of both lie in one run of memory, which one read or
    // write may cover: the same area, and in it the same bank.
    bool sharesMemoryWith(const PlcItem &other) const { return designator == other.designator && bank == other.bank; }
};

#endif // PLCITEM_H
