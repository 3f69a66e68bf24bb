#include "tools/plcfaults.h"

#include "tools/plccommandset.h"

void PlcFaults::setStanding(const PlcBehaviour &b)
{
    standing = b;
}

void PlcFaults::setFor(int commandIndex, const PlcBehaviour &b)
{
    once.insert(commandIndex, b);
}

PlcBehaviour PlcFaults::take(int commandIndex)
{
    return once.contains(commandIndex) ? once.take(commandIndex) : standing;
}

void PlcFaults::setDropEvery(int n)
{
    dropEvery = n;
}

void PlcFaults::setCorruptEvery(int n)
{
    corruptEvery = n;
}

void PlcFaults::setRepeatAfterMs(int ms)
{
    repeatAfter = ms;
}

int PlcFaults::repeatAfterMs() const
{
    return repeatAfter;
}

void PlcFaults::setUnitSilent(int unit, bool silent)
{
    if (silent)
        silentUnits.insert(unit);
    else
        silentUnits.remove(unit);
}

bool PlcFaults::isSilent(int unit) const
{
    return silentUnits.contains(unit);
}

PlcFaults::Fate PlcFaults::nextAnswer()
{
    ++answersGiven;
    Fate fate;
    fate.dropped = dropEvery > 0 && answersGiven % dropEvery == 0;
    fate.corrupted = corruptEvery > 0 && answersGiven % corruptEvery == 0;
    return fate;
}

void PlcFaults::restart()
{
    answersGiven = 0;
}

QByteArray PlcFaults::seal(const QByteArray &text, const PlcBehaviour &how, bool continued)
{
    return PlcCommandSet::seal(misshape(text, how), continued, how.corruptFcs);
}

// An answer turned into one that does not fit its command, the way a
// confused line or another unit could deliver it; the FCS is made after.
QByteArray PlcFaults::misshape(QByteArray body, const PlcBehaviour &how)
{
    // A test answer carries its text where others carry an end code and words.
    const int dataAt = 7;
    const bool words = body.size() >= dataAt && body.mid(3, 2) != "TS" && body.mid(5, 2) == "00";
    if (how.unknownHeader)
        body = body.left(3) + "IC";
    if (how.answerUnit >= 0)
        body.replace(1, 2, QByteArray::number(how.answerUnit).rightJustified(2, '0'));
    if (!how.answerHeader.isEmpty())
        body.replace(3, 2, how.answerHeader);
    if (!words || how.unknownHeader)
        return body;
    if (how.extraWords > 0)
        body += QByteArray("1234").repeated(how.extraWords);
    else if (how.extraWords < 0)
        body.chop(qMin(4 * -how.extraWords, body.size() - dataAt));
    if (how.nonHexData) {
        for (int at = dataAt; at < body.size(); at += 4)
            body[at] = 'G';
    }
    return body;
}

// The due times are absolute, so a late turn of the serving loop does not
// add up.
Transmission PlcFaults::layOut(const QByteArray &answer, const PlcBehaviour &how, long long periodNs,
                               long long startNs)
{
    Transmission out;
    const bool hangingUp = how.hangUpAfterBytes >= 0;
    const QByteArray whole = answer.repeated(qMax(1, how.repeats));
    const QByteArray bytes = how.garbageBefore + (hangingUp ? whole.left(how.hangUpAfterBytes) : whole);
    long long dueNs = startNs + how.delayMs * 1000000LL;
    const int pieces = qBound(1, how.pieces, qMax(1, bytes.size()));
    const int pieceSize = (bytes.size() + pieces - 1) / pieces;
    for (int at = 0; at < bytes.size(); at += pieceSize) {
        if (at > 0)
            dueNs += how.gapMs * 1000000LL;
        const QByteArray piece = bytes.mid(at, pieceSize);
        if (periodNs == 0) {
            out.parts.append(TimedBytes{dueNs, piece});
            continue;
        }
        for (char c : piece) {
            dueNs += periodNs;
            out.parts.append(TimedBytes{dueNs, QByteArray(1, c)});
        }
    }
    if (hangingUp)
        out.hangUpAtNs = dueNs;
    return out;
}

Transmission PlcFaults::repeatOf(const Transmission &sent, int afterMs, long long periodNs)
{
    Transmission copy;
    if (sent.parts.isEmpty() || sent.hangUpAtNs >= 0)
        return copy;
    // Paced, the first byte of the original fell due one character after
    // its sending began.
    const long long beganNs = sent.parts.first().dueNs - periodNs;
    const long long shiftNs = sent.parts.last().dueNs + afterMs * 1000000LL - beganNs;
    for (const TimedBytes &part : sent.parts)
        copy.parts.append(TimedBytes{part.dueNs + shiftNs, part.bytes});
    return copy;
}
