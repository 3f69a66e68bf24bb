#ifndef HOSTLINKLINE_H
#define HOSTLINKLINE_H

#include "plugin/failurecause.h"
#include "plugin/lineregistry.h"
#include "protocol/hostlinkmanager.h"
#include "serial/transport.h"

#include <QByteArray>
#include <QString>

// How a command gets its answer on a line shared with late answers, noise,
// echoes and units that are gone, for one call to one unit. Answers carry
// no address, so after anything that may have left an answer on its way (a
// time-out, a frame that was not the answer, a damaged one) the line is
// brought back in step with a sync marker: a TS command with a random text,
// which the unit sends back unchanged once it has answered everything
// before it. What the line unit learns and counts is kept in the port's
// state, which outlives the call.
class HostlinkLine
{
public:
    using Log = Transport::Log;
    using Logs = Transport::Logs;
    struct Settings {
        int unit = 0;
        int timeoutMs = 10000;
        int retries = 0;      // 0 to 5: sends again after no fitting answer
        int sendDelayMs = 0;  // silence the line must keep before each command
        int demoteAfter = 0;  // calls in a row without an answer before the unit is skipped; 0: never
        int demoteForMs = 30000;
    };
    enum class Exchange {
        Answered,  // an answer that fits the command, with its end code
        Damaged,   // a frame that could not be read came in its place; shown as the end code "13"
        Unfit,     // a read of more words than one frame holds came in one frame: none of it is taken
        TimedOut,  // no answer within the time
        NotSent,   // the frame did not go out whole
        OutOfStep, // the line could not be brought back in step: nothing was sent
    };
    enum class Tries { AsSet, Once };

    HostlinkLine(Transport &transport, HostlinkManager &protocol, LineRegistry::PortState &port,
                 const Settings &settings, Logs logs);

    // Sends command and waits for its answer, dropping what is not the
    // answer, and sends it again as the retries allow; *answer and *endCode
    // as HostlinkManager::takeAnswer leaves them. sendingLine begins the log
    // line of the command.
    Exchange exchange(const QByteArray &command, const char *sendingLine, QByteArray *answer, QString *endCode,
                      Tries tries = Tries::AsSet);
    // The frame last taken as an answer, as it came from its '@' on: for
    // service commands, whose data the answer's words do not describe.
    const QByteArray &lastFrame() const { return answerFrame; }
    // The bytes the last wait for a frame took, noise and all, or what had
    // come of a frame when the wait ended at its deadline; empty when it
    // took none.
    const QByteArray &lastReceived() const { return received; }
    // The same for a read of more than HostlinkManager::FirstFrameWords
    // words, answered in frames: each frame but the last is answered with
    // the delimiter, and each is waited for as long as the time-out and its
    // own wire time take. A time-out or a bad frame at any point ends the
    // answer with an abort (XZ), and the next command waits for a marker;
    // *answer then holds nothing of it. A bad frame is reported as end code
    // "13", as a damaged answer; on "00" *answer holds all the words.
    Exchange exchangeFrames(const QByteArray &command, int words, const char *sendingLine, QByteArray *answer,
                            QString *endCode);
    // Whether the unit has been found to refuse reads of more words than
    // one frame carries, and the finding.
    bool refusesLongReads() { return unitState().refusesLongReads; }
    void refuseLongReads() { unitState().refusesLongReads = true; }
    // The model code the unit answered with, kept for the port; empty
    // until it has been asked.
    QByteArray modelCode() const { return port.units.value(settings.unit).modelCode; }
    void rememberModel(const QByteArray &code) { unitState().modelCode = code; }
    // What was counted of the unit before this call: the call's own counts
    // join them only at release.
    LineCounters countsBefore() const { return port.units.value(settings.unit).counters; }
    // Whether an exchange that ended so may get its answer when sent again
    // on this line.
    bool mayTryAgain(Exchange result, const QString &endCode) const;
    // Whether a frame came for the command, sound or not: the cycles report
    // either by its end code, and the call goes on.
    static bool answered(Exchange result);
    int retries() const { return settings.retries; }
    // Counts a try of a caller that repeats more than one exchange (a bit's
    // word read and write).
    void countRetry();

    // Whether the unit is skipped now, after calls in a row without an
    // answer; *why is the device's text then. A skipped call sends nothing.
    bool skipped(QString *why);
    // The end of the call. After trouble, or when the call ended early, the
    // line is kept until a marker came back, for two periods at most, so
    // that the next caller starts on a line in step. Then the unit's
    // skipping and the counts are brought up to date.
    void release(bool endedEarly);
    // A call whose line could not be reached (Transport::unreachable()):
    // nothing was sent and nothing came, so it counts towards skipping the
    // unit as a call without an answer does. The call is released after.
    void countUnreached();

    // Why the call is ending at a time-out, from what came back since the
    // last answer it took; writeUnanswered: the last exchange was a write.
    FailureCause failureCause(bool writeUnanswered) const;

    // The text of a marker: eight characters of 0-9 and A-Z, drawn anew for
    // each one, so that no other program or later run sends the same.
    static QByteArray markerText();

private:
    // What became of a marker (or of the status read that learns the
    // echo). EchoOnly: the line's echo came, and nothing after it.
    enum class Copy { Back, Refused, Missing, EchoOnly, NotSent };
    // What came back since the last answer taken, for failureCause.
    struct Seen {
        quint64 damaged = 0;
        quint64 misfits = 0;
        quint64 echoes = 0;
        QString endCode; // the unit's refusal of a marker
        bool unsent = false;
        bool unfinished = false; // a frame's beginning, its end still to come at the deadline
    };

    LineRegistry::UnitState &unitState();
    // The line went in the call: nothing more goes out or comes in.
    bool lineGone() const { return !transport.isConnected(); }
    // Tries once() as often as tries and the retries allow. A template:
    // a std::function would cost an allocation for every exchange.
    template <typename Once>
    Exchange withRetries(Tries tries, const QString *endCode, Once once);
    Exchange exchangeOnce(const QByteArray &command, const char *sendingLine, QByteArray *answer,
                          QString *endCode);
    Exchange framesOnce(const QByteArray &command, int words, const char *sendingLine, QByteArray *answer,
                        QString *endCode);
    Exchange takeFrames(const QByteArray &command, int words, QByteArray *answer, QString *endCode);
    bool takeFirstFrame(const QByteArray &command, int words, QByteArray *data, Exchange *ended,
                        QString *endCode);
    bool nextPiece(QByteArray *piece);
    Exchange abortFrames(HostlinkManager::AnswerKind why, const QByteArray &frame, QString *endCode);
    Exchange bringInStep();
    bool answerMayCopy(const QByteArray &command);
    Exchange knowEcho(const QByteArray &command);
    bool unitsCopy(const QByteArray &command, bool echoed);
    Copy sync(qint64 holdEndNs);
    Copy learnEcho(qint64 holdEndNs);
    Copy sendMarker(qint64 holdEndNs);
    Copy awaitCopy(const QByteArray &marker);
    bool nextFrame(QByteArray *frame, Transport::FrameEnd end = Transport::FrameEnd::Marker);
    bool quieten(qint64 quietNs, qint64 limitNs);
    bool dropUntilSilent(qint64 quietNs, qint64 limitNs, int *dropped);
    bool send(const QByteArray &frame, int answerChars, qint64 holdEndNs = 0);
    bool sendPiece(const QByteArray &frame, int answerChars, qint64 holdEndNs = 0);
    void logSending(const char *sendingLine, const QByteArray &command);
    void keepAnswerFrame(const QByteArray &frame);
    void tookAnswer();
    void tookEcho();
    void tookDamaged();
    void tookMisfit(const QByteArray &frame);
    void tookUnfinished();
    void answeredWithoutEcho(bool echoed);
    void updateSkipping();
    void logCounts();
    qint64 periodNs(int commandChars, int answerChars) const;
    qint64 linePeriodNs() const;

    Transport &transport;
    HostlinkManager &protocol;
    LineRegistry::PortState &port;
    const Settings settings;
    Logs logs;
    // Since the line was last known in step, something happened after
    // which an answer may still be on its way.
    bool troubled = false;
    bool sentAny = false;
    bool unreached = false;
    // This call's counts, added to the unit's at release.
    LineCounters counts;
    Seen seen;
    QByteArray answerFrame;
    QByteArray received;
    QString sendingLog;
    // When the frame last sent began to go out, and when its answer must be
    // in: each wait for a frame goes by this one deadline, so that frames
    // that were not the answer never lengthen it.
    qint64 sentNs = 0;
    qint64 answerDueNs = 0;
};

#endif // HOSTLINKLINE_H
