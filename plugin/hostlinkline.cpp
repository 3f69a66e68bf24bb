#include "plugin/hostlinkline.h"

#include <QRandomGenerator>
#include <QStringBuilder>

#include <cerrno>
#include <cstring>

namespace {

const char MarkerAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const int MarkerLength = 8;
// The line must have been silent this many characters' time before a
// marker goes out: long enough for the gap inside a frame, short beside
// any answer.
const int MarkerQuietChars = 10;
// The PLC's answer in place of the header of a command it does not know,
// right after the unit's two digits.
const QByteArray UnknownHeader = QByteArrayLiteral("IC");
const int UnitDigitsEnd = 3;
const char FrameStart = '@';
const qint64 NsPerMs = 1000000;

QString frameText(const QByteArray &frame)
{
    return QString::fromUtf8(frame);
}

QString systemErrorText(int errorNumber)
{
    return QString::fromLocal8Bit(strerror(errorNumber));
}

} // namespace

HostlinkLine::HostlinkLine(PosixSerial &serial, HostlinkManager &protocol, LineRegistry::PortState &port,
                           int unit, int timeoutMs, Log log)
    : serial(serial), protocol(protocol), port(port), unit(unit), timeoutMs(timeoutMs), log(std::move(log))
{
}

QByteArray HostlinkLine::markerText()
{
    QByteArray text(MarkerLength, '0');
    QRandomGenerator *random = QRandomGenerator::global();
    for (char &c : text)
        c = MarkerAlphabet[random->bounded(int(sizeof MarkerAlphabet - 1))];
    return text;
}

LineRegistry::UnitState &HostlinkLine::unitState()
{
    return port.units[unit];
}

HostlinkLine::Exchange HostlinkLine::exchange(const QByteArray &command, const char *sendingLine,
                                              QByteArray *answer, QString *endCode)
{
    const Exchange inStep = bringInStep();
    if (inStep != Exchange::Answered)
        return inStep;
    log(QLatin1String(sendingLine) % frameText(command));
    if (!send(command))
        return Exchange::NotSent;
    QByteArray frame;
    for (;;) {
        if (!nextFrame(&frame)) {
            troubled = true;
            return Exchange::TimedOut;
        }
        // A 2-wire line hands the command back before the unit answers it.
        if (frame == command) {
            port.echoes = true;
            continue;
        }
        *answer = frame;
        const HostlinkManager::AnswerKind kind = protocol.takeAnswer(command, answer, endCode);
        if (kind == HostlinkManager::AnswerKind::Answer)
            return Exchange::Answered;
        troubled = true;
        if (kind == HostlinkManager::AnswerKind::Damaged)
            return Exchange::Answered;
        log(QStringLiteral("Discarded a frame that is not the answer: ") + frameText(frame));
    }
}

// Before a command: a line that may still carry an answer to something else
// is brought in step first. Input already waiting counts as such. Answered
// when the command may go out.
HostlinkLine::Exchange HostlinkLine::bringInStep()
{
    const bool waiting = serial.pendingInput() > 0;
    LineRegistry::UnitState &state = unitState();
    if (!state.noTest && state.inStep && !troubled && !waiting)
        return Exchange::Answered;
    if (state.noTest) {
        if (troubled || waiting)
            troubled = !quieten(timeoutMs, 2 * timeoutMs);
        return Exchange::Answered;
    }
    switch (sync(0)) {
    case Copy::Back:
    case Copy::Refused: // no TS: kept in step by waiting, as sync did
        return Exchange::Answered;
    case Copy::NotSent:
        return Exchange::NotSent;
    case Copy::Missing:
        break;
    }
    return Exchange::OutOfStep;
}

void HostlinkLine::release(bool endedEarly)
{
    if (!endedEarly && !troubled)
        return;
    if (unitState().noTest) {
        quieten(timeoutMs, endedEarly ? timeoutMs : 2 * timeoutMs);
        return;
    }
    const Copy copy = sync(PosixSerial::clockNs() + 2 * qint64(timeoutMs) * NsPerMs);
    if (copy == Copy::Missing || copy == Copy::NotSent)
        log(QStringLiteral("Line left out of step with unit ") + QString::number(unit));
}

// Silence first, so that what is on its way now is not read as the copy;
// then the marker. A unit that answers "IC" is asked once more straight
// away: two in a row mean it has no TS, and the line is kept in step by
// waiting from then on (Refused). holdEndNs, when set, is how long the line
// may be kept in all; else a marker waits one time-out period and its wire
// times.
HostlinkLine::Copy HostlinkLine::sync(qint64 holdEndNs)
{
    LineRegistry::UnitState &state = unitState();
    const int limitMs = holdEndNs == 0 ? 2 * timeoutMs : int((holdEndNs - PosixSerial::clockNs()) / NsPerMs);
    int dropped = 0;
    if (!serial.settle(markerQuietMs(), qMax(limitMs, 0), &dropped) || dropped > 0)
        log(QStringLiteral("Dropped ") + QString::number(dropped) + QStringLiteral(" bytes before a sync marker"));
    for (;;) {
        const Copy copy = sendMarker(holdEndNs);
        if (copy == Copy::Back) {
            state.inStep = true;
            state.testRefusals = 0;
            troubled = false;
            return copy;
        }
        state.inStep = false;
        if (copy != Copy::Refused) {
            state.testRefusals = 0;
            return copy;
        }
        if (++state.testRefusals >= 2) {
            state.noTest = true;
            log(QStringLiteral("Unit ") + QString::number(unit) +
                QStringLiteral(" has no test command; the line is kept in step by waiting"));
            quieten(timeoutMs, 2 * timeoutMs);
            return copy;
        }
    }
}

HostlinkLine::Copy HostlinkLine::sendMarker(qint64 holdEndNs)
{
    QByteArray body = QByteArray(1, FrameStart) + QByteArray::number(unit).rightJustified(2, '0') + "TS";
    body += markerText();
    const QByteArray marker = body + protocol.handler.getHexFCS(QString::fromLatin1(body)).toLatin1() + "*\r";
    log(QStringLiteral("Sending sync marker: ") + frameText(marker));
    if (!send(marker))
        return Copy::NotSent;
    const qint64 wireNs = qint64(marker.size()) * serial.charTimeNs();
    serial.setAnswerDeadline(holdEndNs != 0 ? holdEndNs
                                            : serial.lastWriteNs() + timeoutMs * NsPerMs + 2 * wireNs);
    const Copy copy = awaitCopy(marker, wireNs);
    if (copy == Copy::Missing)
        log(QStringLiteral("Sync marker did not come back"));
    return copy;
}

// The unit's copy of a marker is the marker itself, byte for byte, and so is
// the echo of a line that hands commands back: they differ in time. The
// unit cannot have sent a whole copy sooner than the marker's wire time and
// the copy's after the marker went out; a copy sooner than that, but not
// sooner than the marker's own wire time, is the echo. One sooner still
// came over a line without wire time (a pseudo-terminal), where only a line
// known to echo has an echo.
HostlinkLine::Copy HostlinkLine::awaitCopy(const QByteArray &marker, qint64 wireNs)
{
    bool echoSeen = false;
    QByteArray frame;
    while (nextFrame(&frame)) {
        if (frame == marker) {
            const qint64 after = PosixSerial::clockNs() - serial.lastWriteNs();
            const bool echo = !echoSeen && (port.echoes || (after >= wireNs && after < 2 * wireNs));
            if (!echo)
                return Copy::Back;
            echoSeen = true;
            port.echoes = true;
            continue;
        }
        QByteArray answer = frame;
        QString endCode;
        if (protocol.takeAnswer(marker, &answer, &endCode) == HostlinkManager::AnswerKind::Answer &&
            frame.mid(UnitDigitsEnd, 2) == UnknownHeader)
            return Copy::Refused;
        log(QStringLiteral("Discarded a frame that is not the answer: ") + frameText(frame));
    }
    return Copy::Missing;
}

// The next frame from its '@' on: bytes before it are noise (a NUL after
// power-up, the tail of a broken frame) and a piece without '@' is dropped
// whole. False at the deadline or when the line is gone.
bool HostlinkLine::nextFrame(QByteArray *frame)
{
    for (;;) {
        serial.serialRead();
        if (serial.timedOut || serial.received.isEmpty())
            return false;
        const int start = serial.received.lastIndexOf(FrameStart);
        if (start == 0) {
            *frame = serial.received;
            return true;
        }
        log(QStringLiteral("Dropped ") + QString::number(start < 0 ? serial.received.size() : start) +
            QStringLiteral(" bytes of noise before a frame"));
        if (start > 0) {
            *frame = serial.received.mid(start);
            return true;
        }
    }
}

// Drops what arrives until the line has been silent for quietMs, for
// limitMs at most; a line that does not fall silent is left to the checks
// of what comes next.
bool HostlinkLine::quieten(int quietMs, int limitMs)
{
    int dropped = 0;
    const bool silent = serial.settle(quietMs, limitMs, &dropped);
    if (silent)
        log(QStringLiteral("Line silent again; discarded ") + QString::number(dropped) + QStringLiteral(" bytes"));
    else
        log(QStringLiteral("Line not silent within ") + QString::number(limitMs) +
            QStringLiteral("ms; discarded ") + QString::number(dropped) + QStringLiteral(" bytes"));
    return silent;
}

int HostlinkLine::markerQuietMs() const
{
    const qint64 quietNs = MarkerQuietChars * serial.charTimeNs();
    return int(qMax<qint64>(1, (quietNs + NsPerMs - 1) / NsPerMs));
}

bool HostlinkLine::send(const QByteArray &frame)
{
    if (serial.serialWrite(frame) == frame.size())
        return true;
    const int errorNumber = errno;
    log(QStringLiteral("Error writing ") + frameText(frame) + QStringLiteral("to serial port. Err: ") +
        systemErrorText(errorNumber));
    troubled = true;
    return false;
}
