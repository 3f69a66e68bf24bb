#ifndef SIMULATEDPLC_H
#define SIMULATEDPLC_H

#include "tools/plccommandset.h"
#include "tools/plcfaults.h"
#include "tools/plclineend.h"
#include "tools/plcmemory.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

// A Host Link slave on a pseudo-terminal, or on a TCP port as behind a
// serial device server (listenOn): the driver opens devicePath() as if it
// were a serial port. It speaks the read and write commands of every word
// area and the service commands TS, MM, MS, SC and XZ, answers the way a real
// unit does, and misbehaves on demand so the driver's failure paths can be
// driven deterministically.
//
// Frame handling, in the order the checks are made:
// - A frame is "@" ... "*\r"; bytes before the "@" are dropped, and a second
//   "@" before the terminator starts the frame afresh. "**\r" alone
//   (initialize) is a frame too, and gets no answer.
// - A unit field that is not two digits, or names a unit not served (see
//   addUnit) or silent (setUnitSilent): no answer.
// - Fewer than seven characters before "*\r" (no room for a header and an
//   FCS): "IC", as for an unknown header.
// - Header "XZ" (abort): no answer.
// - Wrong FCS (it must be two upper-case hex digits): end code "13".
// - A frame longer than 131 characters (a write of more than 29 words, a
//   test text beyond 122): end code "18", nothing executed.
// - "TS" (test): its text comes back unchanged, "@" unit "TS" text FCS
//   "*\r"; a text with a character that is not printable ASCII gets "14".
//   With setTestCommand(false), "IC".
// - "MM" (model): end code "00" and the model code; "MS" (status): "00",
//   four hex digits whose bits 9-8 are the mode (00 PROGRAM, 10 RUN, 11
//   MONITOR), then the 16-character message if one is set. Either with
//   parameters: "14". "MF" (error read) with "00" or "01" (read and clear):
//   "00" and the two error words; other digits "15", anything else "14".
//   The clock is the AR words A351 to A354, as a CS/CJ PLC keeps it: words
//   like any other, set with setWord.
// - "SC" (mode change): "00" PROGRAM, "02" MONITOR or "03" RUN, answered
//   "00" and the mode changed; any other parameters, "14". With
//   setModeChangeRefusal, that end code and the mode left as it is.
// - First header letter neither R nor W, or a header a real PLC does not
//   have (RA, RT, RX, RI and their writes): "IC". AR is served through
//   RJ/WJ, timers and counters through RC/WC.
// - A write in RUN mode: end code "01", nothing written.
// - Malformed, end code "14": a read whose parameters are not exactly eight
//   digits or that asks for 0 words; a write whose beginning word is not four
//   digits or whose data is empty, not a multiple of four characters or not
//   upper-case hex.
// - Unknown area designator, or words beyond 9999: end code "15".
// - EM (RE/WE) carries the bank in two upper-case hex digits before the
//   beginning word, banks 00 to 0C as on a CS/CJ CPU: other characters
//   there are malformed ("14"), a bank beyond 0C is one the PLC lacks ("15").
//
// A read of more than 30 words is answered as a real PLC does, in frames:
// the first with its header, end code and 30 words, each later one with up
// to 31 words of data alone, each with the FCS of its own text. Every frame
// but the last ends in the delimiter "\r" alone, and the PLC sends the next
// only once the host has answered it: with "\r" alone or, taken as one, any
// other frame, which is not executed; "XZ" or "**\r" in its place ends the
// answer with no reply. Each of these pieces is recorded as a command and
// gets a behaviour, whose timing and FCS apply to the frame it brings. When
// the last client closes the line, the rest of the answer is dropped. The
// behaviour oneFrame makes such an answer one frame instead, as a faulty or
// non-standard unit might send it.
//
// Answers go out the moment a whole frame is in; only a behaviour or a baud
// rate slows them down. The PLC takes the next command only once its answer
// to the last one is out; the line's echo (setEcho) and repeats
// (setRepeatAnswersAfter) keep their own time, whatever the PLC is doing.
// Paced, each character is written when it would have finished arriving
// over a real line, the same over TCP, where the pace is that of the serial
// line behind the device server. What becomes of bytes no client reads, of
// a client that comes or leaves, and of a hang-up is the line end's: see
// PtyLine and TcpListenLine.
//
// Every public method may be called from any thread.
class SimulatedPlc
{
public:
    // How the PLC answers; the defaults are a well-behaved PLC.
    using Behaviour = PlcBehaviour;
    using Mode = PlcMode;

    explicit SimulatedPlc(int unit = 0);
    ~SimulatedPlc();
    SimulatedPlc(const SimulatedPlc &) = delete;
    SimulatedPlc &operator=(const SimulatedPlc &) = delete;

    // Before start(), from the thread that starts it: serve on 127.0.0.1:port
    // (0: any free port) instead of a pty.
    void listenOn(int port);
    // Opens the line and starts serving on a thread; false and errorText() on failure.
    bool start();
    // Stops the thread and closes the line; safe to call more than once.
    void stop();
    // What a client opens: the pty's device path, or socket://127.0.0.1:PORT.
    QString devicePath() const;
    QString errorText() const;

    // 0 = unpaced; else one character every bitsPerChar / baud seconds.
    void setBaud(int baud, int bitsPerChar = 11);
    // Off at first: a command is taken the moment it is in. On, with a baud
    // rate set, each of its characters is taken only when it would have
    // arrived over a real line, so that commands cost wire time as answers do.
    void setPaceCommands(bool on);
    // 0 = at any speed; else the PLC stays silent unless the client has set
    // the line to this speed (B19200 for 19200), as a real unit set to
    // another speed would never make out the command. A client over TCP
    // sets no speed, and so is never heard then.
    void setAnswerOnlyAtBaud(int baud);
    // Off at first. On, the line hands every byte the client sends back to
    // it at once, as a 2-wire RS-485 line without echo suppression does:
    // before the answer and whatever the answer's behaviour; with commands
    // paced (setPaceCommands), each byte when it would have arrived.
    void setEcho(bool on);
    // On at first. Off: "TS" is answered "IC", as by a unit without it.
    void setTestCommand(bool on);
    // Faults of a field line, beside each command's behaviour. Answers are
    // counted from start(), each frame of a longer answer as one; 0 is
    // never. The Nth, 2Nth, ... answer is not sent, though its command is
    // executed:
    void setDropEvery(int n);
    // ... or goes out with a wrong FCS:
    void setCorruptFcsEvery(int n);
    // < 0 (at first): never. Else every answer goes out a second time, ms
    // after its last byte and paced as it was, from the line rather than the
    // PLC, which takes the next command meanwhile.
    void setRepeatAnswersAfter(int ms);
    // What "MM" and "MS" answer: the two characters of the model code ("30",
    // CS/CJ, at first), the mode (MONITOR at first; in RUN, area writes are
    // refused with end code 01), and a message (none at first; else 16
    // characters, cut or filled up with spaces).
    void setModel(const QByteArray &code);
    void setMode(Mode mode);
    // The mode now, as set or as "SC" left it.
    Mode mode() const;
    void setMessage(const QByteArray &text);
    // Empty at first: "SC" changes the mode. Else it is answered with this
    // end code, as by a unit whose key switch forbids the change.
    void setModeChangeRefusal(const QByteArray &endCode);
    // The two error words "MF" answers, first and second (0 at first); a
    // clearing read ("MF01") sets them to 0 after its answer.
    void setErrorWords(quint16 first, quint16 second);
    // Serves that unit too, from the same memory.
    void addUnit(int unit);
    // On: commands to that unit are taken, neither executed nor answered, as
    // by a unit switched off.
    void setUnitSilent(int unit, bool silent);
    // For every following command.
    void setBehaviour(const Behaviour &b);
    // For the command with that 0-based index since start(), once, in place
    // of the standing behaviour.
    void setBehaviourFor(int commandIndex, const Behaviour &b);
    // Off: the PLC takes nothing from the line, which fills up until the
    // client can write no more. On again: it reads what queued up.
    void setReading(bool on);

    // The designators of the driver's area table, words 0 to 9999, all 0 at
    // first, and EM's banks (bank 0 to 0C with designator 'E'); an unknown
    // designator, bank or word reads as 0 and is not written.
    quint16 word(char designator, int wordNo, int bank = PlcMemory::noBank) const;
    void setWord(char designator, int wordNo, quint16 value, int bank = PlcMemory::noBank);

    // Whole frames received since start(), for any unit, answered or not,
    // and what came in place of each delimiter of a longer answer.
    int commandCount() const;
    QList<QByteArray> commands() const;
    // True once n frames have come in and been executed; false after timeoutMs.
    bool waitForCommands(int n, int timeoutMs) const;

private:
    struct Pace {
        int baud;
        int bitsPerChar;
    };
    // The serving thread's own; nothing else touches it.
    struct LineState {
        QByteArray pending;            // read, not yet cut into frames
        long long lineBusyNs = 0;      // when the last character read would have finished arriving
        QByteArray frameInHand;        // cut, waiting for its last character to arrive
        long long frameDueNs = 0;
        std::deque<TimedBytes> lineOut;   // echoes and repeats: the line's, not the PLC's
        std::deque<TimedBytes> answerOut; // the answer the PLC is sending
        long long hangUpAtNs = -1;     // >= 0: once the answer is out, close the line then
        QList<QByteArray> laterFrames; // of a longer answer, each sent when the host asks
    };
    // What the PLC sends for one piece the host sent.
    struct Reply {
        QByteArray bytes; // empty: nothing
        Behaviour how;
        int repeatAfterMs = -1;
    };

    void serve();
    bool takeDueFrame(LineState *line);
    bool waitForLine(LineState *line, bool blocked);
    bool readLine(LineState *line);
    bool writeDue(LineState *line, bool *blocked);
    Reply takeCommand(const QByteArray &frame, bool heard, QList<QByteArray> *later);
    Reply takeDelimiter(const QByteArray &piece, bool heard, QList<QByteArray> *later);
    Reply recordTaken(const QByteArray &piece);
    void schedule(const Reply &reply, long long startNs, LineState *state);
    long long answerPeriodNs() const;
    long long commandPeriodNs() const;
    static void enqueue(std::deque<TimedBytes> *queue, TimedBytes item);

    mutable std::mutex mutex;
    mutable std::condition_variable commandTaken;
    std::thread server;
    std::atomic<bool> stopping{false};
    std::unique_ptr<PlcLineEnd> line;
    std::atomic<bool> reading{true};
    Pace pace{0, 11};
    std::atomic<int> answerBaud{0};
    std::atomic<bool> paceCommands{false};
    std::atomic<bool> echo{false};
    // Under the mutex, so that a test returning from waitForCommands sees a
    // command's effect.
    PlcMemory memory;
    PlcCommandSet commandSet;
    PlcFaults faults;
    QList<QByteArray> received;
};

#endif // SIMULATEDPLC_H
