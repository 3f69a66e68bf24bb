#ifndef WRITEPLAN_H
#define WRITEPLAN_H

#include "addressing/plcitem.h"

#include <QString>
#include <QVector>

// Which commands carry the items of one write call when a write may cover
// up to a given number of words. Items go out in list order: only items
// that stand next to each other in the list share a command, so a host
// that writes a set point and then the bit that starts the machine keeps
// that order. Word items share a frame when each one's first word follows
// the last word of the one before it in the same area (and EM bank); bits
// of one word share one read of the word and one write of it.
class WritePlan
{
public:
    // The most words one write frame carries: 131 characters from "@" to "*".
    static const int MostWords = 29;

    // The words one write may cover, from the device's property: plain
    // digits from 1 up, more than MostWords read as MostWords; any other
    // text as 1, one command per item.
    static int blockWords(const QString &property);

    enum class Kind {
        Alone, // written by itself: refused, or of no kind that shares a command
        Words, // words of an area, from first on
        Bit,   // one bit of the word first of an area
    };
    struct Run {
        Kind kind;
        int first;            // the run's first word
        int words;            // the words a Words run covers
        QVector<int> places;  // in list order
    };

    void addAlone(int place);
    // An item of words, and a bit item, as they were typed.
    void addWords(int place, const PlcItem &item);
    void addBit(int place, const PlcItem &item);
    // At one word every item is a run of its own.
    QVector<Run> runs(int maxWords) const;

private:
    struct Entry {
        int place;
        Kind kind;
        PlcItem item; // as typed: whose memory (area and bank) it is in
        int first;
        int words;
    };
    static bool joins(const Run &run, const Entry &last, const Entry &entry, int limit);

    QVector<Entry> entries;
};

#endif // WRITEPLAN_H
