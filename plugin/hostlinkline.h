#ifndef HOSTLINKLINE_H
#define HOSTLINKLINE_H

#include "plugin/lineregistry.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"

#include <QByteArray>
#include <QString>

#include <functional>

// How a command gets its answer on a line shared with late answers, noise
// and echoes, for one call to one unit. Answers carry no address, so after
// anything that may have left an answer on its way (a time-out, a frame
// that was not the answer, a damaged one) the line is brought back in step
// with a sync marker: a TS command with a random text, which the unit sends
// back unchanged once it has answered everything before it.
class HostlinkLine
{
public:
    using Log = std::function<void(const QString &)>;
    enum class Exchange {
        Answered,  // an answer that fits the command, or one that failed its check (end code "13")
        TimedOut,  // no answer within the time
        NotSent,   // the frame did not go out whole
        OutOfStep, // the line could not be brought back in step: nothing was sent
    };

    HostlinkLine(PosixSerial &serial, HostlinkManager &protocol, LineRegistry::PortState &port, int unit,
                 int timeoutMs, Log log);

    // Sends command and waits for its answer, dropping what is not the
    // answer; *answer and *endCode as HostlinkManager::takeAnswer leaves
    // them. sendingLine begins the log line of the command.
    Exchange exchange(const QByteArray &command, const char *sendingLine, QByteArray *answer, QString *endCode);
    // The end of the call. After trouble, or when the call ended early, the
    // line is kept until a marker came back, for two time-out periods at
    // most, so that the next caller starts on a line in step.
    void release(bool endedEarly);

    // The text of a marker: eight characters of 0-9 and A-Z, drawn anew for
    // each one, so that no other program or later run sends the same.
    static QByteArray markerText();

private:
    enum class Copy { Back, Refused, Missing, NotSent };

    LineRegistry::UnitState &unitState();
    Exchange bringInStep();
    Copy sync(qint64 holdEndNs);
    Copy sendMarker(qint64 holdEndNs);
    Copy awaitCopy(const QByteArray &marker, qint64 wireNs);
    bool nextFrame(QByteArray *frame);
    bool quieten(int quietMs, int limitMs);
    int markerQuietMs() const;
    bool send(const QByteArray &frame);

    PosixSerial &serial;
    HostlinkManager &protocol;
    LineRegistry::PortState &port;
    const int unit;
    const int timeoutMs;
    Log log;
    // Since the line was last known in step, something happened after
    // which an answer may still be on its way.
    bool troubled = false;
};

#endif // HOSTLINKLINE_H
