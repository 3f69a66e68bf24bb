#ifndef PLCFAULTS_H
#define PLCFAULTS_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSet>

// How a simulated PLC answers one command; the defaults are a well-behaved PLC.
struct PlcBehaviour {
    int delayMs = 0;          // wait before the first byte of the answer
    bool silent = false;      // read the command, neither execute nor answer it
    int pieces = 1;           // send the answer in this many pieces ...
    int gapMs = 0;            // ... with this gap between them
    bool corruptFcs = false;  // answer with a wrong FCS
    QByteArray endCode;       // non-empty: answer with this end code (no data), do not execute
    QByteArray garbageBefore; // bytes sent before the answer
    int hangUpAfterBytes = -1;// >= 0: send that many bytes of the answer (after any
                              // garbage), then close the line for good
    // Answers that are not the answer to the command, each with a sound FCS:
    int repeats = 1;          // send the whole answer this many times
    int answerUnit = -1;      // >= 0: answer as this unit
    QByteArray answerHeader;  // non-empty: answer with this header
    int extraWords = 0;       // a read's data carries this many words more (fewer if < 0)
    bool nonHexData = false;  // a read's data words start with a letter that is no hex digit
    bool thenTrueAnswer = false; // after such an answer, send the one that fits
    bool unknownHeader = false;  // answer "IC", as a unit does to a header it does not know
    bool oneFrame = false;       // a read of more than 30 words answered in one frame, all its words, one FCS
};

// Bytes and the moment they fall due on the line (CLOCK_MONOTONIC).
struct TimedBytes {
    long long dueNs;
    QByteArray bytes;
};

// An answer laid out on the line's time line.
struct Transmission {
    QList<TimedBytes> parts;
    long long hangUpAtNs = -1; // >= 0: close the line for good then, once the parts are out
};

// The faults a simulated PLC shows on demand: which behaviour each command
// gets, and what that behaviour does to the answer's text and timing; and
// the standing faults of a field line, which count answers. Not locked: its
// owner serialises the calls.
class PlcFaults
{
public:
    // What the field faults do to one answer.
    struct Fate {
        bool dropped = false;   // not sent at all; the command was executed
        bool corrupted = false; // sent with a wrong FCS
    };

    // For every following command.
    void setStanding(const PlcBehaviour &b);
    // For the command with that index, once, in place of the standing one.
    void setFor(int commandIndex, const PlcBehaviour &b);
    // The behaviour of the command with that index; a one-off is used up.
    PlcBehaviour take(int commandIndex);

    // 0 (at first): never. Else the Nth, 2Nth, ... answer since restart()
    // is dropped, or corrupted.
    void setDropEvery(int n);
    void setCorruptEvery(int n);
    // < 0 (at first): never. Else every answer goes out again this many
    // milliseconds after its last byte, as from a line that repeats.
    void setRepeatAfterMs(int ms);
    int repeatAfterMs() const;
    // A silent unit takes its commands and neither executes nor answers them.
    void setUnitSilent(int unit, bool silent);
    bool isSilent(int unit) const;
    // Counts the answer the PLC is about to give.
    Fate nextAnswer();
    // Answers are counted from here on.
    void restart();

    // The answer's text (up to its FCS) made into the frame the behaviour
    // sends: misshaped, then given its FCS, a wrong one if asked for.
    static QByteArray seal(const QByteArray &text, const PlcBehaviour &how, bool continued);
    // The answer's bytes laid out from startNs on, one character every
    // periodNs (0: unpaced), the way the behaviour delays, splits, repeats
    // or cuts them.
    static Transmission layOut(const QByteArray &answer, const PlcBehaviour &how, long long periodNs,
                               long long startNs);

    // The copy a repeating line sends of what was sent: afterMs after its
    // last byte, each byte as far apart as in the original.
    static Transmission repeatOf(const Transmission &sent, int afterMs, long long periodNs);

private:
    static QByteArray misshape(QByteArray body, const PlcBehaviour &how);

    PlcBehaviour standing;
    QMap<int, PlcBehaviour> once;
    int dropEvery = 0;
    int corruptEvery = 0;
    int repeatAfter = -1;
    QSet<int> silentUnits;
    int answersGiven = 0;
};

#endif // PLCFAULTS_H
