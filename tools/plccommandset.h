#ifndef PLCCOMMANDSET_H
#define PLCCOMMANDSET_H

#include <QByteArray>
#include <QList>

class PlcMemory;

// The commands a simulated PLC knows, and the answers a real unit gives
// them: the checks, in the order they are made, are those listed with
// SimulatedPlc. Not locked: its owner serialises the calls.
class PlcCommandSet
{
public:
    PlcCommandSet(int unit, PlcMemory *memory);

    // On at first. Off: "TS" is answered "IC", as by a unit without it.
    void setTestCommand(bool on);
    // Answers this unit too.
    void addUnit(int unit);

    // The text of the answer to a whole frame, from its "@" up to its FCS;
    // empty for none. A refusal, when not empty, is the end code given in
    // place of executing the command. *continued is set when the answer
    // goes on in later frames, so that this one ends in the delimiter alone.
    QByteArray answerTo(const QByteArray &frame, const QByteArray &refusal, bool *continued);

    // The unit a frame is for; -1 when its unit field is not two digits.
    static int unitOf(const QByteArray &frame);
    // Cuts the next whole frame off the front of the stream; false when none
    // is complete yet. Bytes that cannot belong to a frame are dropped.
    static bool nextFrame(QByteArray &pending, QByteArray *frame);
    // The text with its FCS and its end; wrongFcs makes the FCS one that
    // does not fit.
    static QByteArray seal(const QByteArray &text, bool continued, bool wrongFcs);

private:
    static QByteArray testAnswer(const QByteArray &text, int frameSize);
    QByteArray readWords(char designator, const QByteArray &parameters, bool *continued) const;
    QByteArray writeWords(char designator, const QByteArray &parameters);

    QList<int> units;
    PlcMemory *const memory;
    bool testCommand = true;
};

#endif // PLCCOMMANDSET_H
