#ifndef READPLAN_H
#define READPLAN_H

#include "addressing/plcitem.h"

#include <QString>
#include <QVector>

// Which reads serve the items of one read call when a read may cover up to
// a given number of words: items of one area (of one bank, in EM) whose
// words all lie within that many words share one read, unless the words
// between two of them cost more on the wire than a new read would. Spans
// come in ascending address order within an area, the areas in the order
// the items first name them. An item wider than the limit (an Int64 at 2
// words) is a span of its own, the same read as the item alone.
class ReadPlan
{
public:
    // The most words one read asks for; above 30 the answer comes in
    // several frames.
    static const int MostWords = 999;
    // What a span costs on the wire beyond its words: a gap word four
    // characters, a new one-word read its command and the answer's frame
    // (17 and 11 characters, the word's own four left out).
    static const int GapWordChars = 4;
    static const int NewReadChars = 28;

    // The words one read may cover, from the device's property: plain
    // digits from 1 up, with more than MostWords read as MostWords; any
    // other text as 1, one read per item, so that a typing error never
    // changes more than the speed.
    static int blockWords(const QString &property);

    // An item a span serves: its place in the call's list, and how many
    // words after the span's first word its own words begin.
    struct Part {
        int place;
        int offset;
    };
    struct Span {
        PlcItem range;         // its lowest item, with the words of the whole span
        QVector<Part> parts;   // lowest word first
    };

    // An item to read, at place in the call's list.
    void add(int place, const PlcItem &item);
    // newReadChars: what a new read costs, in characters' time, beside
    // its words (NewReadChars and whatever delays each command has).
    QVector<Span> spans(int maxWords, int newReadChars) const;

private:
    struct Entry {
        int place;
        PlcItem item;
    };

    QVector<Entry> entries;
};

#endif // READPLAN_H
