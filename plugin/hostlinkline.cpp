#include "plugin/hostlinkline.h"

#include <QRandomGenerator>
#include <QStringBuilder>

#include <algorithm>
#include <cstring>

namespace {

const char MarkerAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
const int MarkerLength = 8;
// A marker is a TS command with its text.
const int MarkerChars = CommandHandler::serviceChars(MarkerLength);
// The line must have been silent this many characters' time before a
// marker goes out: long enough for the gap inside a frame, short beside
// any answer.
const int MarkerQuietChars = 10;
const qint64 NsPerMs = 1000000;
const int MaxRetries = 5;

QString frameText(const QByteArray &frame)
{
    return QString::fromUtf8(frame);
}

// Whether frameText(frame) is frame's bytes, each one character: ASCII
// without a zero byte, where the text would end.
bool isPlainAscii(const QByteArray &frame)
{
    return CommandHandler::isAsciiFrame(frame) && memchr(frame.constData(), 0, size_t(frame.size())) == nullptr;
}

void widen(const char *from, int length, QChar *to)
{
    for (int i = 0; i < length; ++i)
        to[i] = QLatin1Char(from[i]);
}

qint64 msCeil(qint64 ns)
{
    return (ns + NsPerMs - 1) / NsPerMs;
}

QString msText(qint64 us)
{
    return QString::number(double(us) / 1000.0, 'f', 1) + QStringLiteral(" ms");
}

} // namespace

HostlinkLine::HostlinkLine(Transport &transport, HostlinkManager &protocol, LineRegistry::PortState &port,
                           const Settings &settings, Logs logs)
    : transport(transport), protocol(protocol), port(port), settings(settings), logs(std::move(logs))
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
    return port.units[settings.unit];
}

// A command that reached the PLC damaged (its end code for an FCS error), like
// a frame that reached us damaged, may come through if sent again; nothing
// goes through a line that is gone.
bool HostlinkLine::mayTryAgain(Exchange result, const QString &endCode) const
{
    if (lineGone())
        return false;
    return result == Exchange::TimedOut || result == Exchange::OutOfStep || result == Exchange::Damaged ||
           (result == Exchange::Answered && CommandHandler::isFcsError(endCode));
}

bool HostlinkLine::answered(Exchange result)
{
    return result == Exchange::Answered || result == Exchange::Damaged;
}

// The cause that explains the others comes first: a line that went explains
// everything, a command that never went out everything else, an end code
// the missing copy, a damaged frame the missing answer, and an answer whose
// end was still to come why a write went unconfirmed. A write whose answer
// alone is missing, from a unit that answered the call's other commands or
// was in step when it went out, may have been done.
FailureCause HostlinkLine::failureCause(bool writeUnanswered) const
{
    if (lineGone())
        return FailureCause::lineGone(transport.failureText());
    if (seen.unsent)
        return FailureCause(FailureCause::NotSent);
    if (!seen.endCode.isEmpty())
        return FailureCause(FailureCause::EndCode, seen.endCode);
    if (seen.damaged > 0)
        return FailureCause(FailureCause::Damaged);
    if (seen.misfits > 0)
        return FailureCause(FailureCause::Misfits);
    if (seen.unfinished)
        return FailureCause(FailureCause::Unfinished);
    if (writeUnanswered && (counts.answers > 0 || port.units.value(settings.unit).inStep))
        return FailureCause(FailureCause::WriteUnconfirmed);
    if (seen.echoes > 0)
        return FailureCause(FailureCause::EchoOnly);
    return FailureCause(FailureCause::Nothing);
}

void HostlinkLine::countRetry()
{
    ++counts.retries;
    troubled = true;
}

template <typename Once>
HostlinkLine::Exchange HostlinkLine::withRetries(Tries tries, const QString *endCode, Once once)
{
    const int retries = tries == Tries::Once ? 0 : qBound(0, settings.retries, MaxRetries);
    for (int attempt = 0;; ++attempt) {
        const Exchange result = once();
        if (attempt >= retries || !mayTryAgain(result, *endCode))
            return result;
        countRetry();
        logs.debug(QStringLiteral("No fitting answer; sending again, retry ") + QString::number(attempt + 1) +
                   QStringLiteral(" of ") + QString::number(retries));
    }
}

// A try that got no fitting answer is sent again only on a line in step
// again: its marker comes first, and a marker that does not come back uses
// up the try.
HostlinkLine::Exchange HostlinkLine::exchange(const QByteArray &command, const char *sendingLine,
                                              QByteArray *answer, QString *endCode, Tries tries)
{
    return withRetries(tries, endCode, [&]() { return exchangeOnce(command, sendingLine, answer, endCode); });
}

HostlinkLine::Exchange HostlinkLine::exchangeFrames(const QByteArray &command, int words, const char *sendingLine,
                                                    QByteArray *answer, QString *endCode)
{
    return withRetries(Tries::AsSet, endCode,
                       [&]() { return framesOnce(command, words, sendingLine, answer, endCode); });
}

HostlinkLine::Exchange HostlinkLine::exchangeOnce(const QByteArray &command, const char *sendingLine,
                                                  QByteArray *answer, QString *endCode)
{
    const Exchange inStep = knowEcho(command);
    if (inStep != Exchange::Answered)
        return inStep;
    logSending(sendingLine, command);
    if (!send(command, protocol.handler.answerLength(command)))
        return Exchange::NotSent;
    bool echoed = false;
    QByteArray frame;
    for (;;) {
        if (!nextFrame(&frame)) {
            ++counts.timeouts;
            troubled = true;
            return Exchange::TimedOut;
        }
        // A 2-wire line hands the command back before the unit answers it.
        // A copy is the line's, but where the unit's answer may be the very
        // same bytes: then only the first copy on a line that echoes is.
        if (frame == command && !unitsCopy(command, echoed)) {
            tookEcho();
            echoed = true;
            continue;
        }
        const HostlinkManager::AnswerKind kind = protocol.takeAnswer(command, frame, answer, endCode);
        if (kind == HostlinkManager::AnswerKind::Answer) {
            keepAnswerFrame(frame);
            tookAnswer();
            answeredWithoutEcho(echoed);
            if (CommandHandler::isFcsError(*endCode))
                ++counts.fcsErrors;
            return Exchange::Answered;
        }
        // As takeAnswer leaves a frame it does not take.
        *answer = frame;
        if (kind == HostlinkManager::AnswerKind::Damaged) {
            tookDamaged();
            return Exchange::Damaged;
        }
        tookMisfit(frame);
    }
}

// Whether the unit's answer to command may be byte for byte the command,
// as the answer 00 to the mode change to PROGRAM (SC00) is.
bool HostlinkLine::answerMayCopy(const QByteArray &command)
{
    QByteArray data;
    QString endCode;
    return protocol.takeAnswer(command, command, &data, &endCode) == HostlinkManager::AnswerKind::Answer;
}

// In step, and where the unit's answer may be a copy of the command, with
// the line's echo known: only that tells the two apart.
HostlinkLine::Exchange HostlinkLine::knowEcho(const QByteArray &command)
{
    const Exchange inStep = bringInStep();
    if (inStep != Exchange::Answered || port.echo != LineRegistry::PortState::Echo::Unknown ||
        !answerMayCopy(command))
        return inStep;
    switch (learnEcho(0)) {
    case Copy::Back:
        return Exchange::Answered;
    case Copy::NotSent:
        return Exchange::NotSent;
    default:
        troubled = true;
        return Exchange::OutOfStep;
    }
}

// Whether a copy of command that came is the unit's answer: on a line that
// echoes, its first copy is the line's.
bool HostlinkLine::unitsCopy(const QByteArray &command, bool echoed)
{
    if (!echoed && port.echo == LineRegistry::PortState::Echo::Echoes)
        return false;
    return answerMayCopy(command);
}

// sendingLine, then the command's text. Every command is logged so as it
// goes out: the line is written into the buffer of the one before, which is
// the line's own again once the log let go of it, so that no text is made
// anew for each command.
void HostlinkLine::logSending(const char *sendingLine, const QByteArray &command)
{
    if (isPlainAscii(command)) {
        const int headChars = int(strlen(sendingLine));
        sendingLog.resize(headChars + command.size());
        widen(sendingLine, headChars, sendingLog.data());
        widen(command.constData(), command.size(), sendingLog.data() + headChars);
    } else {
        sendingLog = QLatin1String(sendingLine) % frameText(command);
    }
    logs.debug(sendingLog);
}

// A copy of the bytes in a buffer of answerFrame's own, which the next
// answer reuses: sharing received's would make the next frame taken into it
// need a new one.
void HostlinkLine::keepAnswerFrame(const QByteArray &frame)
{
    answerFrame.resize(frame.size());
    std::copy(frame.constBegin(), frame.constEnd(), answerFrame.begin());
}

HostlinkLine::Exchange HostlinkLine::framesOnce(const QByteArray &command, int words, const char *sendingLine,
                                                QByteArray *answer, QString *endCode)
{
    const Exchange inStep = bringInStep();
    if (inStep != Exchange::Answered)
        return inStep;
    logSending(sendingLine, command);
    return takeFrames(command, words, answer, endCode);
}

// The first frame, then each later one asked for with the delimiter; the
// words are kept only once the last frame came right.
HostlinkLine::Exchange HostlinkLine::takeFrames(const QByteArray &command, int words, QByteArray *answer,
                                                QString *endCode)
{
    const int firstWords = qMin(words, int(HostlinkManager::FirstFrameWords));
    if (!send(command, HostlinkManager::frameChars(firstWords, true, false)))
        return Exchange::NotSent;
    QByteArray data;
    Exchange ended = Exchange::Answered;
    if (!takeFirstFrame(command, firstWords, &data, &ended, endCode))
        return ended;
    QByteArray all = data;
    for (int from = firstWords; from < words; from += HostlinkManager::LaterFrameWords) {
        const int count = qMin(int(HostlinkManager::LaterFrameWords), words - from);
        const bool last = from + count >= words;
        if (!sendPiece(QByteArray(CommandHandler::delimiter), HostlinkManager::frameChars(count, false, last)))
            return Exchange::NotSent;
        QByteArray piece;
        if (!nextPiece(&piece))
            return abortFrames(HostlinkManager::AnswerKind::Answer, QByteArray(), endCode);
        const HostlinkManager::AnswerKind kind = protocol.takeFrame(command, piece, count, false, last, &data);
        if (kind != HostlinkManager::AnswerKind::Answer)
            return abortFrames(kind, piece, endCode);
        all += data;
    }
    tookAnswer();
    *endCode = CommandHandler::normalCompletion();
    *answer = HostlinkManager::reversedWords(all);
    return Exchange::Answered;
}

// A whole frame in place of the first one ("*\r" at its end) is the PLC's
// answer to the command as a whole: an end code, "IC", or a frame that is
// not the answer and is dropped as for any command, so the first frame is
// cut at either end. False when the exchange ended there, with *ended
// saying how.
bool HostlinkLine::takeFirstFrame(const QByteArray &command, int words, QByteArray *data, Exchange *ended,
                                  QString *endCode)
{
    bool echoed = false;
    QByteArray frame;
    for (;;) {
        if (!nextFrame(&frame, Transport::FrameEnd::Delimiter)) {
            *ended = abortFrames(HostlinkManager::AnswerKind::Answer, QByteArray(), endCode);
            return false;
        }
        if (frame == command) {
            tookEcho();
            echoed = true;
            continue;
        }
        if (!frame.endsWith(CommandHandler::terminator)) {
            const HostlinkManager::AnswerKind kind = protocol.takeFrame(command, frame, words, true, false, data);
            if (kind == HostlinkManager::AnswerKind::Answer)
                return true;
            *ended = abortFrames(kind, frame, endCode);
            return false;
        }
        QByteArray answer = frame;
        const HostlinkManager::AnswerKind kind = protocol.takeAnswer(command, &answer, endCode);
        if (kind == HostlinkManager::AnswerKind::NotTheAnswer) {
            tookMisfit(frame);
            continue;
        }
        if (kind == HostlinkManager::AnswerKind::Damaged) {
            tookDamaged();
            *ended = Exchange::Damaged;
            return false;
        }
        // Whole, and the answer to the command, but more words in one frame
        // than a PLC sends: no word of it is trusted. The line is in step.
        if (*endCode == CommandHandler::normalCompletion()) {
            ++counts.misfits;
            logs.debug(QStringLiteral("Discarded an answer of more words than one frame carries: ") +
                       frameText(frame));
            *ended = Exchange::Unfit;
            return false;
        }
        tookAnswer();
        answeredWithoutEcho(echoed);
        if (CommandHandler::isFcsError(*endCode))
            ++counts.fcsErrors;
        *ended = Exchange::Answered;
        return false;
    }
}

// A frame of a longer answer as it came: it has no "@" to start from. The
// copy of our own delimiter on a line that echoes is passed over.
bool HostlinkLine::nextPiece(QByteArray *piece)
{
    for (;;) {
        if (!transport.take(answerDueNs, Transport::FrameEnd::Delimiter, &received)) {
            if (!received.isEmpty())
                tookUnfinished();
            return false;
        }
        if (received == CommandHandler::delimiter) {
            tookEcho();
            continue;
        }
        *piece = received;
        return true;
    }
}

// The rest of an answer that went wrong is not wanted: the abort stops the
// PLC sending it, and the line is brought in step before anything else.
// Why is Answer for a frame that did not come.
HostlinkLine::Exchange HostlinkLine::abortFrames(HostlinkManager::AnswerKind why, const QByteArray &frame,
                                                 QString *endCode)
{
    troubled = true;
    const QByteArray abort = protocol.handler.encodeService(settings.unit, "XZ");
    logs.debug(QStringLiteral("Aborting the answer: ") + frameText(abort));
    sendPiece(abort, 0);
    if (why == HostlinkManager::AnswerKind::Answer) {
        ++counts.timeouts;
        return Exchange::TimedOut;
    }
    if (why == HostlinkManager::AnswerKind::Damaged) {
        tookDamaged();
        logs.debug(QStringLiteral("Discarded a frame that is not the answer: ") + frameText(frame));
    } else {
        tookMisfit(frame);
    }
    *endCode = CommandHandler::fcsError();
    return Exchange::Damaged;
}

// Before a command: a line that may still carry an answer to something else
// is brought in step first. Input already waiting counts as such. Answered
// when the command may go out.
HostlinkLine::Exchange HostlinkLine::bringInStep()
{
    const bool waiting = transport.pendingInput() > 0;
    LineRegistry::UnitState &state = unitState();
    if (!state.noTest && state.inStep && !troubled && !waiting)
        return Exchange::Answered;
    if (state.noTest) {
        if (troubled || waiting)
            troubled = !quieten(linePeriodNs(), 2 * linePeriodNs());
        return Exchange::Answered;
    }
    switch (sync(0)) {
    case Copy::Back:
    case Copy::Refused: // no TS: kept in step by waiting, as sync did
        return Exchange::Answered;
    case Copy::NotSent:
        return Exchange::NotSent;
    case Copy::Missing:
    case Copy::EchoOnly: // sync asks again, and takes a second for missing
        break;
    }
    return Exchange::OutOfStep;
}

bool HostlinkLine::skipped(QString *why)
{
    LineRegistry::UnitState &state = unitState();
    const qint64 leftNs = state.skipUntilNs - Transport::clockNs();
    if (state.skipUntilNs == 0 || leftNs <= 0)
        return false;
    ++counts.skipped;
    *why = QStringLiteral("Skipped: unit ") + QString::number(settings.unit) + QStringLiteral(" answered nothing in ") +
           QString::number(state.silentCalls) + QStringLiteral(" calls in a row; it is asked again in ") +
           QString::number(msCeil(leftNs)) + QStringLiteral(" ms");
    return true;
}

// A line that is gone cannot be brought in step, and the next connection
// through the same server may still bring the answer to what this one
// carried last: the unit is taken out of step, for a marker to come first.
void HostlinkLine::release(bool endedEarly)
{
    if (lineGone()) {
        unitState().inStep = false;
    } else if (endedEarly || troubled) {
        if (unitState().noTest) {
            quieten(linePeriodNs(), (endedEarly ? 1 : 2) * linePeriodNs());
        } else {
            const Copy copy = sync(Transport::clockNs() + 2 * linePeriodNs());
            if (copy == Copy::Missing || copy == Copy::NotSent)
                logs.debug(QStringLiteral("Line left out of step with unit ") + QString::number(settings.unit));
        }
    }
    updateSkipping();
    if (counts.unasked > 0)
        logs.warning(QStringLiteral("Unit ") + QString::number(settings.unit) + QStringLiteral(" on ") + port.name +
                     QStringLiteral(": ") + QString::number(counts.unasked) +
                     QStringLiteral(" frames came with no command waiting; the line may repeat answers "
                                    "(a send_delay longer than the time between them keeps them apart)"));
    if (counts.hadTrouble())
        logCounts();
    unitState().counters.add(counts);
    counts = LineCounters();
}

void HostlinkLine::countUnreached()
{
    unreached = true;
}

// A call that sent something, or could not reach the line, and got nothing
// back counts towards skipping the unit; one answer ends the skipping.
void HostlinkLine::updateSkipping()
{
    LineRegistry::UnitState &state = unitState();
    const QString unit = QStringLiteral("Unit ") + QString::number(settings.unit) + QStringLiteral(" on ") + port.name;
    if (counts.answers + counts.fcsErrors > 0) {
        if (state.skipUntilNs != 0)
            logs.warning(unit + QStringLiteral(" answers again after ") + QString::number(state.silentCalls) +
                         QStringLiteral(" calls without an answer; no longer skipped"));
        state.silentCalls = 0;
        state.skipUntilNs = 0;
        return;
    }
    if (!sentAny && !unreached)
        return;
    ++state.silentCalls;
    if (settings.demoteAfter <= 0 || state.silentCalls < settings.demoteAfter)
        return;
    state.skipUntilNs = Transport::clockNs() + qint64(qMax(settings.demoteForMs, 0)) * NsPerMs;
    logs.warning(unit + QStringLiteral(" answered nothing in ") + QString::number(state.silentCalls) +
                 QStringLiteral(" calls in a row; calls to it are skipped for ") +
                 QString::number(settings.demoteForMs) + QStringLiteral(" ms"));
}

void HostlinkLine::logCounts()
{
    const LineCounters &c = counts;
    logs.debug(QStringLiteral("Line ") + port.name + QStringLiteral(" unit ") + QString::number(settings.unit) +
               QStringLiteral(" this call: exchanges ") + QString::number(c.exchanges) + QStringLiteral(", answers ") +
               QString::number(c.answers) + QStringLiteral(", time-outs ") + QString::number(c.timeouts) +
               QStringLiteral(", FCS errors ") + QString::number(c.fcsErrors) + QStringLiteral(", frames dropped ") +
               QString::number(c.misfits) + QStringLiteral(", echoes ") + QString::number(c.echoes) +
               QStringLiteral(", noise bytes ") + QString::number(c.noiseBytes) + QStringLiteral(", unasked frames ") +
               QString::number(c.unasked) + QStringLiteral(", retries ") + QString::number(c.retries) +
               QStringLiteral(", markers ") + QString::number(c.markers) + QStringLiteral(", skipped calls ") +
               QString::number(c.skipped) + QStringLiteral(", longest answer ") + msText(c.longestAnswerUs));
}

// Silence first, so that what is on its way now is not read as the copy;
// then, on a line whose echo is not known, the status read that learns it;
// then the marker. A unit that answers "IC" is asked once more straight
// away: two in a row mean it has no TS, and the line is kept in step by
// waiting from then on (Refused). holdEndNs, when set, is how long the line
// may be kept in all; else each command waits one period.
HostlinkLine::Copy HostlinkLine::sync(qint64 holdEndNs)
{
    LineRegistry::UnitState &state = unitState();
    const qint64 limitNs = holdEndNs == 0 ? 2 * linePeriodNs() : holdEndNs - Transport::clockNs();
    int dropped = 0;
    if (!dropUntilSilent(MarkerQuietChars * transport.charTimeNs(), limitNs, &dropped) || dropped > 0)
        logs.debug(QStringLiteral("Dropped ") + QString::number(dropped) + QStringLiteral(" bytes before a sync marker"));
    for (;;) {
        Copy copy = port.echo == LineRegistry::PortState::Echo::Unknown ? learnEcho(holdEndNs) : Copy::Back;
        if (copy == Copy::Back)
            copy = sendMarker(holdEndNs);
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
            logs.debug(QStringLiteral("Unit ") + QString::number(settings.unit) +
                       QStringLiteral(" has no test command; the line is kept in step by waiting"));
            troubled = !quieten(linePeriodNs(), 2 * linePeriodNs());
            return copy;
        }
    }
}

// A marker's copy from the unit is byte for byte the echo a 2-wire line
// gives, so whether the line echoes is learnt first from a command whose
// answer is not its copy: the status read. A copy of it can only be the
// line's; an answer of the unit's (or its "IC") with no copy before it
// shows a line that does not echo. Back once the echo is known.
HostlinkLine::Copy HostlinkLine::learnEcho(qint64 holdEndNs)
{
    const QByteArray status = protocol.handler.encodeService(settings.unit, "MS");
    logs.debug(QStringLiteral("Reading the status to learn whether the line echoes: ") + frameText(status));
    if (!send(status, protocol.handler.answerLength(status), holdEndNs))
        return Copy::NotSent;
    bool echoed = false;
    QByteArray frame;
    while (nextFrame(&frame)) {
        if (frame == status) {
            tookEcho();
            echoed = true;
            continue;
        }
        QByteArray answer = frame;
        QString endCode;
        const HostlinkManager::AnswerKind kind = protocol.takeAnswer(status, &answer, &endCode);
        if (kind == HostlinkManager::AnswerKind::Answer) {
            tookAnswer();
            port.echo = echoed ? LineRegistry::PortState::Echo::Echoes : LineRegistry::PortState::Echo::None;
            logs.debug(echoed ? QStringLiteral("The line hands every command back")
                              : QStringLiteral("The line hands no command back"));
            return Copy::Back;
        }
        if (kind == HostlinkManager::AnswerKind::Damaged)
            tookDamaged();
        else
            tookMisfit(frame);
    }
    ++counts.timeouts;
    logs.debug(QStringLiteral("Status read not answered"));
    return echoed ? Copy::EchoOnly : Copy::Missing;
}

HostlinkLine::Copy HostlinkLine::sendMarker(qint64 holdEndNs)
{
    const QByteArray marker = protocol.handler.encodeService(settings.unit, "TS", markerText());
    logs.debug(QStringLiteral("Sending sync marker: ") + frameText(marker));
    ++counts.markers;
    if (!send(marker, marker.size(), holdEndNs))
        return Copy::NotSent;
    const Copy copy = awaitCopy(marker);
    if (copy == Copy::Missing || copy == Copy::EchoOnly) {
        ++counts.timeouts;
        logs.debug(QStringLiteral("Sync marker did not come back"));
    }
    return copy;
}

// On a line that echoes, the first copy of the marker is the line's and the
// second the unit's; on one that does not, the first is the unit's. A lone
// copy where two were due may as well be the unit's on a line that stopped
// echoing: the echo is learnt again before the next marker. A refusal of
// the marker is the unit's, but it may be one of an earlier marker's: the
// copy is waited for on.
HostlinkLine::Copy HostlinkLine::awaitCopy(const QByteArray &marker)
{
    const bool echoes = port.echo == LineRegistry::PortState::Echo::Echoes;
    int copiesDue = echoes ? 2 : 1;
    QByteArray frame;
    while (nextFrame(&frame)) {
        if (frame == marker) {
            if (--copiesDue == 0) {
                tookAnswer();
                return Copy::Back;
            }
            tookEcho();
            continue;
        }
        QByteArray answer = frame;
        QString endCode;
        const HostlinkManager::AnswerKind kind = protocol.takeAnswer(marker, &answer, &endCode);
        if (kind == HostlinkManager::AnswerKind::Answer && CommandHandler::isUnknownHeaderAnswer(frame)) {
            tookAnswer();
            return Copy::Refused;
        }
        if (kind == HostlinkManager::AnswerKind::Answer)
            seen.endCode = endCode;
        if (kind == HostlinkManager::AnswerKind::Damaged)
            tookDamaged();
        else
            tookMisfit(frame);
    }
    if (!echoes || copiesDue == 2)
        return Copy::Missing;
    port.echo = LineRegistry::PortState::Echo::Unknown;
    return Copy::EchoOnly;
}

void HostlinkLine::tookAnswer()
{
    const qint64 us = (Transport::clockNs() - sentNs) / 1000;
    ++counts.answers;
    counts.lastAnswerUs = us;
    counts.longestAnswerUs = qMax(counts.longestAnswerUs, us);
    seen = Seen();
}

// What the line handed back of a command of ours: a copy of anything but a
// marker can only be the line's, and a marker's first copy is where the line
// is known to echo.
void HostlinkLine::tookEcho()
{
    ++counts.echoes;
    ++seen.echoes;
    port.echo = LineRegistry::PortState::Echo::Echoes;
}

void HostlinkLine::tookDamaged()
{
    ++counts.fcsErrors;
    ++seen.damaged;
    troubled = true;
}

void HostlinkLine::tookMisfit(const QByteArray &frame)
{
    ++counts.misfits;
    ++seen.misfits;
    troubled = true;
    logs.debug(QStringLiteral("Discarded a frame that is not the answer: ") + frameText(frame));
}

// The beginning of a frame whose end had not come by the deadline: on a line
// slower than the wait allows for, or from a unit cut off in its answer. It
// is no frame, and the rest of it, when it comes, is for the sync to drop.
void HostlinkLine::tookUnfinished()
{
    seen.unfinished = true;
    troubled = true;
    logs.debug(QStringLiteral("Dropped the beginning of a frame whose end had not come in time: ") +
               frameText(received));
}

// An answer with no echo before it, on a line in step that was thought to
// echo: the line has stopped, and the echo is learnt again at the next
// marker. Out of step, the frame might be an earlier program's late answer,
// which proves nothing of the line.
void HostlinkLine::answeredWithoutEcho(bool echoed)
{
    if (echoed || port.echo != LineRegistry::PortState::Echo::Echoes)
        return;
    const LineRegistry::UnitState &state = unitState();
    if (!state.inStep || state.noTest)
        return;
    port.echo = LineRegistry::PortState::Echo::Unknown;
    logs.debug(QStringLiteral("An answer came without the line's echo; the echo is learnt again"));
}

// The next frame from its '@' on (see CommandHandler::frameStartIn): bytes
// before it are noise (a NUL after power-up, the tail of a broken frame)
// and a piece without '@' is dropped whole. False at the deadline or when
// the line is gone; noise alone at the deadline is no answer on its way.
bool HostlinkLine::nextFrame(QByteArray *frame, Transport::FrameEnd end)
{
    for (;;) {
        if (!transport.take(answerDueNs, end, &received)) {
            if (protocol.handler.frameStartIn(received) >= 0)
                tookUnfinished();
            return false;
        }
        const int start = protocol.handler.frameStartIn(received);
        if (start == 0) {
            *frame = received;
            return true;
        }
        const int noise = start < 0 ? received.size() : start;
        counts.noiseBytes += quint64(noise);
        logs.debug(QStringLiteral("Dropped ") + QString::number(noise) + QStringLiteral(" bytes of noise before a frame"));
        if (start > 0) {
            *frame = received.mid(start);
            return true;
        }
    }
}

// Drops what arrives until the line has been silent for quietNs, for
// limitNs at most; a line that does not fall silent is left to the checks
// of what comes next.
bool HostlinkLine::quieten(qint64 quietNs, qint64 limitNs)
{
    int dropped = 0;
    const bool silent = dropUntilSilent(quietNs, limitNs, &dropped);
    if (silent)
        logs.debug(QStringLiteral("Line silent again; discarded ") + QString::number(dropped) + QStringLiteral(" bytes"));
    else
        logs.debug(QStringLiteral("Line not silent within ") + QString::number(msCeil(limitNs)) +
                   QStringLiteral("ms; discarded ") + QString::number(dropped) + QStringLiteral(" bytes"));
    return silent;
}

// Frames dropped on a line that had no trouble came with nothing asked for
// them (an answer the line sent twice); after trouble they are the late
// answers that the trouble left. Each whole one is logged as a frame that
// was not the answer, so that what came back is on record whenever it came.
bool HostlinkLine::dropUntilSilent(qint64 quietNs, qint64 limitNs, int *dropped)
{
    // A line that has no character time still keeps quiet for a moment.
    const qint64 quietAtLeastNs = qMax(quietNs, NsPerMs);
    QByteArray bytes;
    const bool silent = transport.drain(quietAtLeastNs, Transport::clockNs() + qMax<qint64>(0, limitNs), &bytes);
    *dropped = bytes.size();
    quint64 frames = 0;
    const int endChars = CommandHandler::terminatorChars;
    for (int from = 0, end; (end = bytes.indexOf(CommandHandler::terminator, from)) >= 0; from = end + endChars) {
        const QByteArray piece = bytes.mid(from, end + endChars - from);
        const int start = protocol.handler.frameStartIn(piece);
        if (start >= 0)
            logs.debug(QStringLiteral("Discarded a frame that is not the answer: ") + frameText(piece.mid(start)));
        ++frames;
    }
    if (troubled)
        counts.misfits += frames;
    else
        counts.unasked += frames;
    return silent;
}

// A send delay keeps the line silent that long before every frame; the
// answer is waited for as long as the PLC's time-out and both frames' wire
// times take, or until holdEndNs when that is set.
bool HostlinkLine::send(const QByteArray &frame, int answerChars, qint64 holdEndNs)
{
    ++counts.exchanges;
    sentAny = true;
    return sendPiece(frame, answerChars, holdEndNs);
}

// What goes out within an exchange (the delimiters of a longer answer, an
// abort) keeps the send delay but is no exchange of its own.
bool HostlinkLine::sendPiece(const QByteArray &frame, int answerChars, qint64 holdEndNs)
{
    if (settings.sendDelayMs > 0) {
        int dropped = 0;
        dropUntilSilent(qint64(settings.sendDelayMs) * NsPerMs,
                        qint64(settings.sendDelayMs) * NsPerMs + 2 * linePeriodNs(), &dropped);
    }
    sentNs = Transport::clockNs();
    answerDueNs = holdEndNs != 0 ? holdEndNs : sentNs + periodNs(frame.size(), answerChars);
    if (transport.send(frame))
        return true;
    seen.unsent = true;
    logs.debug(QStringLiteral("Error writing ") + frameText(frame) + QStringLiteral("to serial port. Err: ") +
               transport.failureText());
    troubled = true;
    return false;
}

qint64 HostlinkLine::periodNs(int commandChars, int answerChars) const
{
    return qint64(settings.timeoutMs) * NsPerMs + qint64(commandChars + answerChars) * transport.charTimeNs();
}

// The period of the line's own exchange, the marker's: what settles and the
// hold after trouble go by.
qint64 HostlinkLine::linePeriodNs() const
{
    return periodNs(MarkerChars, MarkerChars);
}
