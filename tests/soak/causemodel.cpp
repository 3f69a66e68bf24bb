#include "tests/soak/causemodel.h"

#include "tests/soak/linemodel.h"

namespace {

struct CauseRow {
    const char *name; // for the soak's summary
    const char *text; // for EndCode, the code and its message follow
};

const CauseRow Causes[CauseModel::Kinds] = {
    {"not sent", "a command could not be sent whole"},
    {"end code", "the PLC answered end code "},
    {"damaged", "only damaged frames came back"},
    {"misfits", "only frames of another unit or for another command came back"},
    {"unfinished", "an answer began to come back but had not ended by the time-out"},
    {"echo only", "only the line's own echo came back"},
    {"write unconfirmed", "the unit answered, but not the write: it may or may not be written"},
    {"nothing", "nothing came back"},
};
// "NN: " and at least one character of the catalogue's text.
const int EndCodeRest = 5;

} // namespace

// A frame that failed its check is never taken, answered or not; a frame
// that does not fit is dropped before the answer that fits it, if one
// comes. A marker's refusal with an end code is no copy, and is dropped as
// well.
void CauseModel::cameBack(int fault, bool answered, const QString &refusal)
{
    if (fault == CorruptFcs) {
        damaged = true;
    } else if (answered) {
        damaged = false;
        misfits = false;
        unfinished = false;
        endCode.clear();
    } else if (fault == Misfit) {
        misfits = true;
    } else if (fault == ErrorEndCode) {
        misfits = true;
        endCode = refusal;
    }
}

// The one that explains the others comes first: the end code the missing
// copy, a damaged frame the missing answer. The soak's line neither echoes
// nor refuses a command's frame. A write goes out only once its unit is in
// step, so one that got no answer may have been done, whatever else the
// call got.
CauseModel::Kind CauseModel::kind(bool writeUnanswered) const
{
    if (!endCode.isEmpty())
        return EndCode;
    if (damaged)
        return Damaged;
    if (misfits)
        return Misfits;
    if (unfinished)
        return Unfinished;
    if (writeUnanswered)
        return WriteUnconfirmed;
    return Nothing;
}

QString CauseModel::text(bool writeUnanswered) const
{
    const Kind cause = kind(writeUnanswered);
    const QString text = QLatin1String(Causes[cause].text);
    return cause == EndCode ? text + endCode : text;
}

const char *CauseModel::kindName(int kind)
{
    return kind >= 0 && kind < Kinds ? Causes[kind].name : "?";
}

bool CauseModel::namesCutOff(const QString &deviceText)
{
    return deviceText.endsWith(QLatin1String(Causes[Unfinished].text));
}

bool CauseModel::isCause(const QString &text)
{
    for (int cause = 0; cause < Kinds; ++cause) {
        const QString causeText = QLatin1String(Causes[cause].text);
        if (cause == EndCode ? text.startsWith(causeText) && text.size() >= causeText.size() + EndCodeRest
                             : text == causeText)
            return true;
    }
    return false;
}
