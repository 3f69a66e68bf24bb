#include "plugin/failurecause.h"

#include "protocol/errorcodes.h"

namespace {

const QString Separator = QStringLiteral(": ");
// The beginnings the read and the write cycle give a call that timed out,
// the longer first, since the shorter begins it.
const QString TimeoutReadingText = QStringLiteral("Timeout reading");
const QString TimeoutText = QStringLiteral("Timeout");
const QString Beginnings[] = {TimeoutReadingText, TimeoutText};
const QString UnusableLineText = QStringLiteral("Error initializing serial port");

struct CauseRow {
    FailureCause::Kind kind;
    const char *text;
};

// An end code's text goes on with the code and the catalogue's message, a
// line gone's with how it went.
const CauseRow CauseTexts[] = {
    {FailureCause::LineGone, "the line was lost: "},
    {FailureCause::NotSent, "a command could not be sent whole"},
    {FailureCause::EndCode, "the PLC answered end code "},
    {FailureCause::Damaged, "only damaged frames came back"},
    {FailureCause::Misfits, "only frames of another unit or for another command came back"},
    {FailureCause::Unfinished, "an answer began to come back but had not ended by the time-out"},
    {FailureCause::EchoOnly, "only the line's own echo came back"},
    {FailureCause::WriteUnconfirmed, "the unit answered, but not the write: it may or may not be written"},
    {FailureCause::Nothing, "nothing came back"},
};

const int EndCodeChars = 2;

} // namespace

FailureCause FailureCause::lineGone(const QString &how)
{
    FailureCause cause(LineGone);
    cause.how = how;
    return cause;
}

QString FailureCause::unusableLineText(const QString &cause)
{
    return cause.isEmpty() ? UnusableLineText : UnusableLineText + Separator + cause;
}

bool FailureCause::fromUnusableLineText(const QString &text, QString *cause)
{
    const bool bare = text == UnusableLineText;
    if (!bare && !text.startsWith(UnusableLineText + Separator))
        return false;
    if (cause)
        *cause = bare ? QString() : text.mid(UnusableLineText.size() + Separator.size());
    return true;
}

QString FailureCause::unconfirmedWriteText()
{
    return QStringLiteral("Timeout: write not confirmed");
}

QString FailureCause::deviceText(Beginning beginning) const
{
    const QString &begun = beginning == Beginning::TimeoutReading ? TimeoutReadingText : TimeoutText;
    for (const CauseRow &row : CauseTexts) {
        if (row.kind != kind)
            continue;
        QString text = begun + Separator + QLatin1String(row.text);
        if (kind == EndCode) {
            ErrorCodes catalogue;
            text += endCode + Separator + catalogue.getPlcError(endCode);
        }
        if (kind == LineGone)
            text += how;
        return text;
    }
    return begun;
}

bool FailureCause::fromDeviceText(const QString &text, FailureCause *cause)
{
    for (const QString &beginning : Beginnings) {
        if (text == beginning) {
            *cause = FailureCause(Nothing);
            return true;
        }
        if (!text.startsWith(beginning + Separator))
            continue;
        const QString rest = text.mid(beginning.size() + Separator.size());
        for (const CauseRow &row : CauseTexts) {
            const QString causeText = QLatin1String(row.text);
            const bool goesOn = row.kind == EndCode || row.kind == LineGone;
            if (goesOn ? !rest.startsWith(causeText) : rest != causeText)
                continue;
            *cause = FailureCause(row.kind, row.kind == EndCode ? rest.mid(causeText.size(), EndCodeChars) : QString());
            if (row.kind == LineGone)
                cause->how = rest.mid(causeText.size());
            return true;
        }
    }
    return false;
}
