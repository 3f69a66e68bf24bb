#include "tools/hostlink/hints.h"

#include "protocol/errorcodes.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"

#include <QStringList>

namespace {

// "Not executable in RUN mode": a PLC in RUN mode may refuse area writes,
// which MONITOR and PROGRAM mode allow.
const char runModeEndCode[] = "01";

struct CauseHint {
    FailureCause::Kind kind;
    const char *text;
};

// What each cause of a time-out points to, and the next step. {unit} is the
// unit number, {line} the line's settings ("9600 baud 7E2"), {port} the
// port, {endCode} the PLC's end code with its text, {read} a command that
// reads back the items a write left unknown.
const CauseHint causeHints[] = {
    {FailureCause::NotSent, "a command could not be sent whole: the port takes nothing more; check that the "
                            "adapter is still there and that no flow control holds the line, then try again"},
    {FailureCause::Nothing, "no answer: check the unit number ({unit}) and the line settings ({line}), or let "
                            "'hostlink scan --port {port} --line' find them"},
    {FailureCause::Damaged, "only damaged frames came back: check the baud rate, parity, data and stop bits "
                            "({line}) and the cable"},
    {FailureCause::Misfits, "frames of another unit or for another command came back: check the unit number "
                            "({unit}) and that no other master or program shares the line"},
    {FailureCause::EndCode, "the PLC refused with end code {endCode}: see to what the code names, on the PLC (its "
                            "mode, its keyswitch) or on the line ({line}, the cable)"},
    {FailureCause::EchoOnly, "only the line's own echo came back: check the unit number ({unit}), that the unit is "
                             "powered and wired (RS-485 A/B), and the line settings ({line})"},
    {FailureCause::WriteUnconfirmed, "the write's acknowledgement was lost: the value may or may not be written; "
                                     "read it back with '{read}' before writing again"},
};

QString lineText(const LineSettings &line)
{
    return QStringLiteral("%1 baud %2").arg(line.baud()).arg(line.format());
}

QString endCodeText(const QString &endCode)
{
    ErrorCodes catalogue;
    const QString text = catalogue.getPlcError(endCode);
    return text.isEmpty() ? endCode : endCode + QStringLiteral(" (") + text + QLatin1Char(')');
}

// The read of the items whose fate the call left open, at the call's
// settings; those that are the program's defaults are left out.
QString readCommand(const CallResult &result, const LineSettings &line)
{
    QStringList words = QStringList{QStringLiteral("hostlink read")} + line.options(DeviceSettings::Offered::Port) +
                        QStringList{QStringLiteral("--unit"), QString::number(line.unit)} +
                        line.options(DeviceSettings::Offered::LineFormat) +
                        line.options(DeviceSettings::Offered::PortMode);
    for (const CallResult::Item &item : result.items) {
        if (item.state == CallResult::Unknown || item.error == FailureCause::unconfirmedWriteText())
            words << item.label;
    }
    return words.join(QLatin1Char(' '));
}

} // namespace

QString Hints::runMode(const CallResult &write)
{
    HostlinkManager manager;
    const QString refusal = manager.errorToString(QLatin1String(runModeEndCode));
    for (const CallResult::Item &item : write.items) {
        if (item.state == CallResult::Failed && item.error == refusal)
            return QStringLiteral("the PLC is in RUN mode, in which it refuses writes: writes need MONITOR or "
                                  "PROGRAM mode");
    }
    return QString();
}

QString Hints::timedOut(const CallResult &result, const LineSettings &line)
{
    FailureCause cause;
    if (!result.timedOut(&cause))
        return QString();
    for (const CauseHint &row : causeHints) {
        if (row.kind != cause.kind)
            continue;
        QString text = QLatin1String(row.text);
        text.replace(QStringLiteral("{unit}"), QString::number(line.unit))
            .replace(QStringLiteral("{line}"), lineText(line))
            .replace(QStringLiteral("{port}"), line.port());
        if (cause.kind == FailureCause::EndCode)
            text.replace(QStringLiteral("{endCode}"), endCodeText(cause.endCode));
        if (cause.kind == FailureCause::WriteUnconfirmed)
            text.replace(QStringLiteral("{read}"), readCommand(result, line));
        return text;
    }
    return QString();
}

QString Hints::nothingFound(const LineSettings &line, bool everyLine)
{
    if (!everyLine) {
        return QStringLiteral("check the unit numbers and the line settings, or let 'hostlink scan --port %1 "
                              "--line' try the other common line settings")
            .arg(line.port());
    }
    return QStringLiteral("check the wiring, that the PLC's port is set to Host Link, and the unit numbers "
                          "('--units 0-99' tries them all)");
}

QString Hints::lateAnswers(const LineSettings &line)
{
    return QStringLiteral("a unit that answers only after the probe's time-out is there, but slow: give a longer "
                          "--timeout than %1 ms, to scan as to read, write and watch")
        .arg(line.timeoutMs());
}

QString Hints::portGone(const LineSettings &line)
{
    return QStringLiteral("%1: the device file is gone (the adapter unplugged?); watching on, to read again once "
                          "it is back")
        .arg(PosixSerial::devicePath(line.port()));
}
