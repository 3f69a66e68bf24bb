#ifndef PLCCOMMANDSET_H
#define PLCCOMMANDSET_H

#include <QByteArray>
#include <QList>

class PlcMemory;

// The operating mode, as the status read shows it.
enum class PlcMode { Program, Run, Monitor };

// The commands a simulated PLC knows, and the answers a real unit gives
// them: the checks, in the order they are made, are those listed with
// SimulatedPlc. Not locked: its owner serialises the calls.
class PlcCommandSet
{
public:
    PlcCommandSet(int unit, PlcMemory *memory);

    // On at first. Off: "TS" is answered "IC", as by a unit without it.
    void setTestCommand(bool on);
    // The two characters "MM" answers; "30" (CS/CJ) at first.
    void setModel(const QByteArray &code);
    // MONITOR at first. In RUN, area writes are refused with end code 01.
    // "SC" changes it too.
    void setMode(PlcMode mode);
    PlcMode currentMode() const { return mode; }
    // Empty at first: "SC" changes the mode. Else "SC" is answered with this
    // end code and the mode stays, as by a unit whose key switch or state
    // forbids the change.
    void setModeChangeRefusal(const QByteArray &endCode);
    // Empty at first: "MS" then shows no message. Else its first 16
    // characters, filled up with spaces.
    void setMessage(const QByteArray &text);
    // The two words "MF" answers, first and second; 0 at first. "MF01"
    // clears them after answering.
    void setErrorWords(quint16 first, quint16 second);
    // Answers this unit too.
    void addUnit(int unit);

    // The text of the answer to a whole frame, from its "@" up to its FCS;
    // empty for none. A refusal, when not empty, is the end code given in
    // place of executing the command. A longer answer goes on in *later,
    // the data of each later frame; all frames but the last end in the
    // delimiter alone, and the PLC sends each only when the host asks.
    QByteArray answerTo(const QByteArray &frame, const QByteArray &refusal, QList<QByteArray> *later);

    // The unit a frame is for; -1 when its unit field is not two digits.
    static int unitOf(const QByteArray &frame);
    // Cuts the next whole frame off the front of the stream; false when none
    // is complete yet. Bytes that cannot belong to a frame are dropped.
    static bool nextFrame(QByteArray &pending, QByteArray *frame);
    // While a longer answer waits for the host's delimiter: cuts what came
    // in its place off the stream, a CR alone, "**\r" or a whole frame;
    // false when none is complete yet. Bytes before it are dropped.
    static bool nextDelimiter(QByteArray &pending, QByteArray *piece);
    // Whether that piece, in place of the delimiter, ends the answer:
    // initialize, or an abort ("XZ").
    static bool aborts(const QByteArray &piece);
    // The text with its FCS and its end; wrongFcs makes the FCS one that
    // does not fit.
    static QByteArray seal(const QByteArray &text, bool continued, bool wrongFcs);

private:
    QByteArray serviceAnswer(const QByteArray &header, const QByteArray &parameters);
    QByteArray changeMode(const QByteArray &parameters);
    QByteArray errorRead(const QByteArray &parameters);
    QByteArray readWords(char designator, const QByteArray &command, QList<QByteArray> *later) const;
    QByteArray writeWords(char designator, const QByteArray &command);

    QList<int> units;
    PlcMemory *const memory;
    bool testCommand = true;
    QByteArray modelCode = "30";
    PlcMode mode = PlcMode::Monitor;
    QByteArray modeChangeRefusal;
    QByteArray message;
    quint16 errorWords[2] = {0, 0};
};

#endif // PLCCOMMANDSET_H
