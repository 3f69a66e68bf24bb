#include "tests/soak/linemodel.h"

const char *LineModel::faultName(int fault)
{
    static const char *const names[FaultKinds] = {
        "none", "late answer in time", "late answer near the time-out", "late answer after the time-out",
        "answer in pieces", "corrupt FCS", "silence", "garbage before the answer", "error end code",
        "line closed mid-answer", "answer sent twice", "answer that does not fit",
        "answer that does not fit, then the answer",
    };
    return fault >= 0 && fault < FaultKinds ? names[fault] : "?";
}

LineModel::Reply LineModel::replyTo(int fault)
{
    switch (fault) {
    case LateNearTimeout: return Either;
    case LateAfterTimeout:
    case Silence:
    case LineClosed:
    case Misfit: return Never;
    default: return InTime;
    }
}

// Delays near or after the time-out would meet a late answer still on its
// way, and a second copy would be left on the line.
bool LineModel::suitsMarker(int fault)
{
    return fault != LateNearTimeout && fault != LateAfterTimeout && fault != Repeated;
}

// A copy with noise before it, in pieces or after a frame that does not
// fit is still the copy; one that fails its check, carries an end code, or
// comes from another unit or with another header is not.
bool LineModel::copyComesBack(int fault)
{
    return replyTo(fault) == InTime && fault != CorruptFcs && fault != ErrorEndCode;
}

// An end code is the unit's answer as much as the status is: either shows
// that no copy of the command came before it. A frame that fails its
// check, or comes from another unit or with another header, is none.
bool LineModel::statusAnswered(int fault)
{
    return replyTo(fault) == InTime && fault != CorruptFcs;
}

void LineModel::newLine()
{
    inStep = false;
    echoKnown = false;
    waiting = false;
    troubled = false;
}

void LineModel::beginCall()
{
    troubled = false;
}

bool LineModel::markerDue() const
{
    return markerCertain() || waiting;
}

bool LineModel::markerCertain() const
{
    return !inStep || troubled;
}

// Whatever lay on the line is dropped before the marker goes out, or
// before the status read in front of it.
bool LineModel::markerSent(int fault)
{
    waiting = false;
    inStep = copyComesBack(fault);
    troubled = !inStep;
    return inStep;
}

bool LineModel::statusReadDue() const
{
    return !echoKnown;
}

// Whatever lay on the line is dropped before the status read goes out.
bool LineModel::statusReadSent(int fault)
{
    waiting = false;
    echoKnown = statusAnswered(fault);
    if (echoKnown)
        return true;
    inStep = false;
    troubled = true;
    return false;
}

void LineModel::nothingWaited()
{
    waiting = false;
}

// An answer with a bad FCS, or one that came after a frame that did not
// fit, leaves the driver in doubt of the line; a second copy of an answer
// is left on it.
void LineModel::answered(int fault)
{
    if (fault == CorruptFcs || fault == MisfitThenAnswer)
        troubled = true;
    if (fault == Repeated)
        waiting = true;
}

void LineModel::timedOut()
{
    troubled = true;
}

bool LineModel::holdDue(bool endedEarly) const
{
    return endedEarly || troubled;
}

bool LineModel::inputWaiting() const
{
    return waiting;
}
