#include "tools/hostlink/modechange.h"

#include "protocol/servicecommands.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/hints.h"
#include "tools/hostlink/serviceline.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The modes SC sets, by the code it takes, and by the bits 9-8 of the
// status that show each: SC numbers them otherwise than MS does.
struct Target {
    const char *code;
    int statusBits;
};

const Target targets[] = {{"00", 0}, {"02", 3}, {"03", 2}};

// "program" for the bits of PROGRAM mode.
QString wordOf(const Target &row)
{
    return ServiceCommands::modeName(row.statusBits).toLower();
}

const Target *targetOf(const QString &word)
{
    for (const Target &row : targets) {
        if (word.compare(wordOf(row), Qt::CaseInsensitive) == 0)
            return &row;
    }
    return nullptr;
}

QString modeText(int bits)
{
    return bits < 0 ? QStringLiteral("-") : ServiceCommands::modeName(bits);
}

QString modeCommand(const LineSettings &line)
{
    return Hints::command(QStringLiteral("mode"), line);
}

} // namespace

QByteArray ModeChange::codeOf(const QString &word)
{
    const Target *row = targetOf(word);
    return row ? QByteArray(row->code) : QByteArray();
}

QString ModeChange::words()
{
    QStringList all;
    for (const Target &row : targets)
        all.append(wordOf(row));
    const QString last = all.takeLast();
    return all.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last;
}

QString ModeChange::question(const QString &target, const LineSettings &line)
{
    const QString unit = line.simulate ? QStringLiteral("the simulated PLC")
                                       : QStringLiteral("unit %1 on %2").arg(line.unit).arg(line.port());
    return QStringLiteral("change %1 to %2 mode? Changing the mode starts or stops the machine the PLC runs. "
                          "Type yes to change it: ")
        .arg(unit, target.toUpper());
}

ModeChange ModeChange::run(const QString &port, const LineSettings &line, const QString &target,
                           const HostlinkLine::Logs &logs, TransportTap *tap)
{
    ModeChange change;
    change.target = target.toLower();
    ServiceLine unit(port, line, logs, tap);
    change.before = ServiceCommands::modeBits(unit.ask(ServiceCommands::StatusRead));
    if (!change.target.isEmpty() && change.before >= 0) {
        unit.ask("SC", codeOf(change.target));
        change.refusedChange = !unit.endCode().isEmpty();
        change.changeUnknown = !unit.deviceError().isEmpty();
        change.endCode = unit.endCode();
        change.endCodeError = unit.endCodeError();
        // Read back after a refusal too: it shows the mode the PLC kept.
        change.after = ServiceCommands::modeBits(unit.ask(ServiceCommands::StatusRead));
    }
    if (!change.refusedChange) {
        change.endCode = unit.endCode();
        change.endCodeError = unit.endCodeError();
    }
    change.deviceError = unit.deviceError();
    change.portProblem = unit.portProblem();
    return change;
}

int ModeChange::now() const
{
    return target.isEmpty() ? before : after;
}

// The change was taken, but the mode read back is another.
bool ModeChange::tookOther() const
{
    const Target *row = targetOf(target);
    return row && !refusedChange && after >= 0 && after != row->statusBits;
}

QString ModeChange::text() const
{
    if (target.isEmpty())
        return QStringLiteral("mode     ") + modeText(before) + QLatin1Char('\n');
    return QStringLiteral("before   ") + modeText(before) + QStringLiteral("\nafter    ") + modeText(after) +
           QLatin1Char('\n');
}

QByteArray ModeChange::json(const QString &line) const
{
    const auto modeOrNull = [](int bits) {
        return bits < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(ServiceCommands::modeName(bits));
    };
    const auto textOrNull = [](const QString &text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    const QJsonObject document = {
        {QStringLiteral("command"), QStringLiteral("mode")},
        {QStringLiteral("mode"), modeOrNull(now())},
        {QStringLiteral("requested"), textOrNull(target.toUpper())},
        {QStringLiteral("before"), target.isEmpty() ? QJsonValue(QJsonValue::Null) : modeOrNull(before)},
        {QStringLiteral("error"), textOrNull(endCodeError)},
        {QStringLiteral("deviceError"), textOrNull(deviceError)},
        {QStringLiteral("line"), line}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

QStringList ModeChange::complaints(const LineSettings &line) const
{
    const QString mode = target.toUpper();
    if (refusedChange) {
        const QString kept = after < 0 ? QString() : QStringLiteral(", and is in %1 mode").arg(modeText(after));
        return {QStringLiteral("the PLC refused the change to %1 mode with end code %2%3: see to what the code "
                               "names on the PLC, such as its key switch, then try again")
                    .arg(mode, Hints::endCodeText(endCode), kept)};
    }
    if (!endCode.isEmpty()) {
        return {QStringLiteral("the PLC refused the status read (MS) with end code %1: see to what the code names, "
                               "then try again")
                    .arg(Hints::endCodeText(endCode))};
    }
    if (changeUnknown) {
        return {QStringLiteral("the change to %1 mode went out, but no answer came: the mode may or may not have "
                               "changed; read it with '%2' once the line answers")
                    .arg(mode, modeCommand(line))};
    }
    if (tookOther()) {
        return {QStringLiteral("the PLC took the change to %1 mode, but reports %2 mode after it: its program or a "
                               "switch on it may have changed the mode again; read it with '%3'")
                    .arg(mode, modeText(after), modeCommand(line))};
    }
    if (deviceError.isEmpty() && now() < 0)
        return {QStringLiteral("the PLC's status answer holds no mode: its first four characters are no hex digits")};
    return {};
}

int ModeChange::exitStatus() const
{
    if (!deviceError.isEmpty())
        return ExitDeviceFailed;
    return endCode.isEmpty() && !tookOther() && now() >= 0 ? ExitOk : ExitItemFailed;
}
