#include "tools/hostlink/scanner.h"

#include "tools/hostlink/console.h"
#include "tools/hostlink/devicecall.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/hints.h"
#include "tools/hostlink/plural.h"
#include "tools/hostlink/portcheck.h"
#include "tools/hostlink/resultprinter.h"
#include "tools/hostlink/stopsignals.h"
#include "tools/hostlink/tracetap.h"

namespace {

const char probeItem[] = "DM0:word";

struct Format {
    int dataBits;
    const char *parity;
    int stopBits;
};

// The usual Host Link setting first, then those a unit is often set to.
const Format formats[] = {{7, "E", 2}, {7, "E", 1}, {8, "N", 1}, {8, "E", 1}};

// Room for the command and a one-word answer, 11 bits a character, and for
// the unit to think.
const int probeCharacters = 40;
const int probeSlackMs = 100;

bool sameLine(const LineSettings &a, const LineSettings &b)
{
    return a.baud == b.baud && a.format() == b.format();
}

QString answerText(const CallResult &result)
{
    const CallResult::Item &item = result.items.first();
    return item.address + QStringLiteral(" = ") + ResultPrinter::resultText(item);
}

} // namespace

int Scanner::probeTimeoutMs(int baud)
{
    return probeSlackMs + (probeCharacters * 11 * 1000 + baud - 1) / baud;
}

QList<LineSettings> Scanner::settingsToTry(const Plan &plan)
{
    QList<LineSettings> settings = {plan.line};
    if (plan.everyLine) {
        for (const Format &format : formats) {
            for (int baud : LineSettings::baudRates()) {
                LineSettings line = plan.line;
                line.baud = baud;
                line.dataBits = format.dataBits;
                line.parity = QLatin1String(format.parity);
                line.stopBits = format.stopBits;
                if (!sameLine(line, plan.line))
                    settings.append(line);
            }
        }
    }
    if (!plan.timeoutGiven) {
        for (LineSettings &line : settings)
            line.timeoutMs = probeTimeoutMs(line.baud);
    }
    return settings;
}

int Scanner::run(const Plan &plan, TraceTap *tap, PluginClient &plugin, StopSignals &stops)
{
    const QString port = tap ? tap->devicePath() : plan.line.port;
    ItemArgument probe;
    probe.parse(QLatin1String(probeItem), ItemArgument::ToRead);
    int found = 0;
    int settingsTried = 0;
    for (LineSettings line : settingsToTry(plan)) {
        Console::err(QStringLiteral("hostlink: units %1 to %2 at %3 baud %4, time-out %5 ms\n")
                         .arg(plan.firstUnit).arg(plan.lastUnit).arg(line.baud).arg(line.format()).arg(line.timeoutMs));
        ++settingsTried;
        for (line.unit = plan.firstUnit; line.unit <= plan.lastUnit; ++line.unit) {
            const CallResult result = DeviceCall(line, port, {probe}, tap).read(plugin, &stops);
            if (result.interruptedBy != 0) {
                Console::out(QStringLiteral("interrupted: ") + Plural::of(found, "unit", "units") +
                             QStringLiteral(" answered so far\n"));
                return ExitInterrupted + result.interruptedBy;
            }
            if (result.deviceError.isEmpty()) {
                Console::out(QStringLiteral("unit %1 answered at %2 baud %3: %4\n")
                                 .arg(line.unit).arg(line.baud).arg(line.format(), answerText(result)));
                ++found;
            } else if (!result.timedOut()) {
                Console::out(QStringLiteral("device ") + ResultPrinter::deviceText(result) + QLatin1Char('\n'));
                if (result.deviceError == CallResult::portUnusable()) {
                    for (const QString &cause : PortCheck::whyUnusable(line, result.portProblem))
                        Console::complain(cause);
                }
                return ExitDeviceFailed;
            }
        }
        if (found > 0)
            break;
    }
    if (found == 0) {
        Console::out(QStringLiteral("no unit answered: units %1 to %2 at %3\n")
                         .arg(plan.firstUnit)
                         .arg(plan.lastUnit)
                         .arg(Plural::of(settingsTried, "line setting", "line settings")));
        Console::complain(Hints::nothingFound(plan.line, plan.everyLine));
        return ExitItemFailed;
    }
    Console::out(Plural::of(found, "unit", "units") + QStringLiteral(" answered\n"));
    return ExitOk;
}
