#ifndef FRAMECUTTER_H
#define FRAMECUTTER_H

#include "serial/transport.h"

#include <QByteArray>

// Cuts what a line brings into frames at the ends the line unit names, the
// same for every kind of line: a frame ends at "*\r", or, while a longer
// answer is read, at any CR. Bytes read past a frame's end are kept for the
// next take, so that the caller sees them waiting before its next command.
// Drops what a line brings until it falls silent, too, so that every kind
// of line drains alike.
class FrameCutter
{
public:
    // Largest frame taken at once; longer input stays on the line, where the
    // caller finds it before its next command.
    static constexpr int MaxFrame = 256;

    // The next frame into *frame: the bytes kept first, then what
    // readMore(char *into, int room) brings, until a frame's end is in or
    // MaxFrame bytes are. readMore returns how many bytes it put at into, 0
    // when no more came before the caller's deadline, or less than 0 when
    // no more will come at all (a hang-up, the line gone). False when
    // readMore gave up first: at the deadline *frame gets what had come of
    // the frame that had not ended, so that the caller can tell an answer
    // still on its way from none; at the line's end it is emptied. Either
    // way nothing of it is kept for a later frame.
    template <typename ReadMore>
    bool take(Transport::FrameEnd end, QByteArray *frame, ReadMore readMore);

    // Drops the bytes kept and whatever readUntil(char *into, int room,
    // qint64 deadlineNs) brings, until it has brought nothing for quietNs,
    // untilNs has passed, or it reports the line gone (a count below 0);
    // *dropped gets what was dropped. readUntil returns how many bytes it
    // put at into, 0 at its deadline. True when the line fell silent.
    template <typename ReadUntil>
    bool dropUntilQuiet(qint64 quietNs, qint64 untilNs, QByteArray *dropped, ReadUntil readUntil);

    // The bytes kept, handed over; none are kept after.
    QByteArray takeKept();
    int keptCount() const { return int(kept.size()); }
    void clear() { kept.clear(); }

private:
    int startWithKept(char *buffer);
    static int endIn(const char *buffer, int oldLength, int newLength, bool delimiters);
    void cut(const char *buffer, int length, int end, QByteArray *frame);

    QByteArray kept;
};

// A template, so that the read loop of every line calls its own reading
// straight, with no function object in between.
template <typename ReadMore>
bool FrameCutter::take(Transport::FrameEnd end, QByteArray *frame, ReadMore readMore)
{
    const bool delimiters = end == Transport::FrameEnd::Delimiter;
    char buffer[MaxFrame];
    int length = startWithKept(buffer);
    int endAt = endIn(buffer, 0, length, delimiters);
    while (endAt < 0 && length < MaxFrame) {
        const int got = readMore(buffer + length, MaxFrame - length);
        if (got <= 0) {
            cut(buffer, got == 0 ? length : 0, -1, frame);
            return false;
        }
        endAt = endIn(buffer, length, length + got, delimiters);
        length += got;
    }
    cut(buffer, length, endAt, frame);
    return true;
}

template <typename ReadUntil>
bool FrameCutter::dropUntilQuiet(qint64 quietNs, qint64 untilNs, QByteArray *dropped, ReadUntil readUntil)
{
    *dropped = takeKept();
    qint64 quietAt = Transport::clockNs() + quietNs;
    char buffer[MaxFrame];
    for (;;) {
        const int got = readUntil(buffer, MaxFrame, quietAt < untilNs ? quietAt : untilNs);
        if (got == 0)
            return quietAt <= untilNs;
        if (got < 0)
            return false;
        dropped->append(buffer, got);
        quietAt = Transport::clockNs() + quietNs;
    }
}

#endif // FRAMECUTTER_H
