#include "tools/hostlink/scanner.h"

#include "plugin/transportfactory.h"
#include "tools/hostlink/console.h"
#include "tools/hostlink/devicecall.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/hints.h"
#include "tools/hostlink/plural.h"
#include "tools/hostlink/portcheck.h"
#include "tools/hostlink/resultprinter.h"
#include "tools/hostlink/stopsignals.h"

namespace {

struct Format {
    int dataBits;
    const char *parity;
    int stopBits;
};

// The usual Host Link setting first, then those a unit is often set to.
const Format formats[] = {{7, "E", 2}, {7, "E", 1}, {8, "N", 1}, {8, "E", 1}};

const int GoOn = -1;

bool sameLine(const LineSettings &a, const LineSettings &b)
{
    return a.baud() == b.baud() && a.format() == b.format();
}

QString answerText(const CallResult &result)
{
    const CallResult::Item &item = result.items.first();
    return item.address + QStringLiteral(" = ") + ResultPrinter::resultText(item);
}

} // namespace

QList<LineSettings> Scanner::settingsToTry(const Plan &plan)
{
    QList<LineSettings> settings = {plan.line};
    if (!plan.everyLine)
        return settings;
    for (const Format &format : formats) {
        for (int baud : LineSettings::baudRates()) {
            LineSettings line = plan.line;
            line.set(DeviceSettings::Baudrate, baud);
            line.set(DeviceSettings::DataBits, format.dataBits);
            line.set(DeviceSettings::Parity, QLatin1String(format.parity));
            line.set(DeviceSettings::StopBits, format.stopBits);
            if (!sameLine(line, plan.line))
                settings.append(line);
        }
    }
    return settings;
}

Scanner::Scanner(const Plan &plan, PluginClient &plugin, StopSignals &stops)
    : plan(plan), plugin(plugin), stops(stops)
{
}

// A server that sets its line itself cannot be asked at other settings:
// only the unit numbers are left to try.
int Scanner::run()
{
    if (plan.everyLine && TransportFactory::serverSetsLine(plan.line.port())) {
        Console::complain(QStringLiteral("the line settings of %1 are the device server's own: scanning unit "
                                         "numbers only")
                              .arg(plan.line.port()));
        plan.everyLine = false;
    }
    plugin.keepDiscardedFrames(true);
    for (const LineSettings &line : settingsToTry(plan)) {
        Console::err(QStringLiteral("hostlink: units %1 to %2 at %3 baud %4, time-out %5 ms\n")
                         .arg(plan.firstUnit).arg(plan.lastUnit).arg(line.baud()).arg(line.format()).arg(line.timeoutMs()));
        ++settingsTried;
        const int status = scan(line);
        if (status != GoOn)
            return status;
        if (found + late > 0)
            break;
    }
    return finish();
}

int Scanner::scan(LineSettings line)
{
    const QString port = plan.line.port();
    unanswered.clear();
    // Frames dropped before this setting's first probe are no answer to it.
    plugin.takeDiscardedFrames();
    for (line.unit = plan.firstUnit; line.unit <= plan.lastUnit; ++line.unit) {
        const CallResult result = DeviceCall(line, port, {probe.item()}).read(plugin, &stops);
        if (result.interruptedBy != 0) {
            Console::out(QStringLiteral("interrupted: ") + Plural::of(found, "unit", "units") +
                         QStringLiteral(" answered so far\n"));
            return ExitInterrupted + result.interruptedBy;
        }
        if (result.deviceError.isEmpty()) {
            Console::out(QStringLiteral("unit %1 answered at %2 baud %3: %4\n")
                             .arg(line.unit).arg(line.baud()).arg(line.format(), answerText(result)));
            ++found;
        } else if (result.timedOut()) {
            unanswered.append(line.unit);
        } else {
            Console::out(QStringLiteral("device ") + ResultPrinter::deviceText(result) + QLatin1Char('\n'));
            if (result.portFailed()) {
                for (const QString &problem : PortCheck::whyFailed(line, result))
                    Console::complain(problem);
            }
            return ExitDeviceFailed;
        }
        takeLateAnswers(line, plugin.takeDiscardedFrames());
    }
    return GoOn;
}

// The plugin keeps the line after a probe that timed out until the unit has
// answered everything before, so a late answer is mostly dropped within
// that probe's own call, else within a later one at the same setting.
void Scanner::takeLateAnswers(const LineSettings &line, const QList<QByteArray> &frames)
{
    for (const QByteArray &frame : frames) {
        for (int i = 0; i < unanswered.size(); ++i) {
            QString value;
            if (!probe.answeredBy(frame, unanswered[i], &value))
                continue;
            Console::out(QStringLiteral("unit %1 answered after its probe's time-out: %2 baud %3, %4 = %5\n")
                             .arg(unanswered[i]).arg(line.baud()).arg(line.format(), probe.address(), value));
            ++late;
            unanswered.removeAt(i);
            break;
        }
    }
}

int Scanner::finish() const
{
    if (found + late == 0) {
        Console::out(QStringLiteral("no unit answered: units %1 to %2 at %3\n")
                         .arg(plan.firstUnit)
                         .arg(plan.lastUnit)
                         .arg(Plural::of(settingsTried, "line setting", "line settings")));
        Console::complain(Hints::nothingFound(plan.line, plan.everyLine));
        return ExitItemFailed;
    }
    QString tally = Plural::of(found, "unit", "units") + QStringLiteral(" answered");
    if (late > 0) {
        tally += QStringLiteral(", ") + Plural::of(late, "unit", "units") +
                 QStringLiteral(" only after the probe's time-out");
    }
    Console::out(tally + QLatin1Char('\n'));
    if (late > 0)
        Console::complain(Hints::lateAnswers(plan.line));
    return found > 0 ? ExitOk : ExitItemFailed;
}
