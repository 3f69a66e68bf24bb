#include "tools/hostlink/hostlinktool.h"

#include "host/hostmonitor.h"
#include "plugin/transportfactory.h"
#include "tools/hostlink/confirmation.h"
#include "tools/hostlink/console.h"
#include "tools/hostlink/demo.h"
#include "tools/hostlink/devicecall.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/hexvalue.h"
#include "tools/hostlink/hints.h"
#include "tools/hostlink/modechange.h"
#include "tools/hostlink/plcinfo.h"
#include "tools/hostlink/portcheck.h"
#include "tools/hostlink/portlister.h"
#include "tools/hostlink/progressline.h"
#include "tools/hostlink/resultprinter.h"
#include "tools/hostlink/scanner.h"
#include "tools/hostlink/statisticsprinter.h"
#include "tools/hostlink/stopsignals.h"
#include "tools/hostlink/watcher.h"
#include "tools/hostlink/watchsummary.h"
#include "tools/hostlink/wiretime.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const char *const signalNames[] = {"", "SIGHUP", "SIGINT", "SIGQUIT", "SIGILL", "SIGTRAP", "SIGABRT", "SIGBUS",
                                   "SIGFPE", "SIGKILL", "SIGUSR1", "SIGSEGV", "SIGUSR2", "SIGPIPE", "SIGALRM",
                                   "SIGTERM"};

QString signalName(int signal)
{
    return signal > 0 && signal < int(std::size(signalNames)) ? QLatin1String(signalNames[signal])
                                                               : QString::number(signal);
}

int doneCount(const CallResult &result)
{
    int done = 0;
    for (const CallResult::Item &item : result.items)
        done += item.state == CallResult::Unknown ? 0 : 1;
    return done;
}

// A read or write expected to keep the line longer than this shows, on a
// terminal, a line that moves while it runs.
const qint64 progressAboveMs = 2000;

// A simulated PLC in this process keeps no line speed.
qint64 expectedWireMs(const LineSettings &line, const QList<ItemArgument> &items, bool write)
{
    if (line.simulate)
        return 0;
    return WireTime::ms(line, write ? WireTime::writeCharacters(line, items) : WireTime::readCharacters(line, items));
}

// "reading 400 items, about 15 s on the wire at 9600 baud: 37 done"; in
// one call, the plugin tells nothing until it is done.
QString callProgress(bool write, int items, qint64 wireMs, int baud, int done, bool inOneCall)
{
    const QString text = QStringLiteral("%1 %2 items%3, about %4 s on the wire at %5 baud")
                             .arg(write ? QStringLiteral("writing") : QStringLiteral("reading"))
                             .arg(items)
                             .arg(inOneCall ? QStringLiteral(" in one call") : QString())
                             .arg(qRound(wireMs / 1000.0))
                             .arg(baud);
    return inOneCall ? text : text + QStringLiteral(": %1 done").arg(done);
}

void complainUnlessEmpty(const QString &message)
{
    if (!message.isEmpty())
        Console::complain(message);
}

} // namespace

int HostlinkTool::run(const QStringList &arguments)
{
    if (!commandLine.parse(arguments)) {
        Console::complain(commandLine.error);
        Console::err(commandLine.helpHint + QLatin1Char('\n'));
        return ExitUsage;
    }
    if (commandLine.helpRequested) {
        Console::out(commandLine.usage);
        return ExitOk;
    }
    if (commandLine.versionRequested) {
        Console::out(QStringLiteral("hostlink " HOSTLINK_VERSION "\n"));
        return ExitOk;
    }
    // A watch may run for weeks; the host stand-in must not keep its history.
    HostMonitor::setRecording(false);
    if (commandLine.verbose)
        plugin.printLog([](const QString &text) { Console::stamped(text); });
    return runCommand();
}

int HostlinkTool::runCommand()
{
    switch (commandLine.command) {
    case CommandLine::Read:
    case CommandLine::Write:
        return readOrWrite();
    case CommandLine::Watch:
        return watch();
    case CommandLine::Scan:
        return scan();
    case CommandLine::Info:
        return info();
    case CommandLine::Mode:
        return mode();
    case CommandLine::Ports:
        return ports();
    case CommandLine::Simulate:
        return simulate();
    case CommandLine::Demo:
        return demo();
    case CommandLine::NoCommand:
        break;
    }
    return ExitUsage;
}

bool HostlinkTool::loadPlugin()
{
    const QString problem = plugin.load(commandLine.pluginPath);
    if (!problem.isEmpty())
        Console::complain(problem);
    return problem.isEmpty();
}

// Ahead of the calls, which still go on: another program that reads the
// line unlocked makes answers go missing with no other sign of why. While
// another program holds the lock, telling a reader from a waiter may take
// up to the time-out, which the first call would wait for the lock anyway.
// A network port has no device file here for others to hold.
void HostlinkTool::checkPort()
{
    if (TransportFactory::isNetworkPort(line.port()))
        return;
    for (const QString &warning : PortCheck::sharers(line.port(), commandLine.line.timeoutMs()))
        Console::complain(warning);
}

// After the plugin's own answer, its device error, which says only that the
// port could not be set up or that no answer came: why, or what to try.
// portSeen: the port has served a call before, so that a missing device
// file is one that went away.
QStringList HostlinkTool::notes(const CallResult &result, bool portSeen) const
{
    const QString noAnswer = Hints::timedOut(result, commandLine.line);
    if (!noAnswer.isEmpty())
        return {noAnswer};
    if (!result.portFailed() || commandLine.line.simulate)
        return {};
    if (portSeen && PortCheck::isGone(commandLine.line.port()))
        return {Hints::portGone(commandLine.line)};
    return PortCheck::whyFailed(commandLine.line, result);
}

int HostlinkTool::openLine()
{
    if (!loadPlugin())
        return ExitNoPlugin;
    const QString problem = line.open(commandLine.line);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoSimulatorLine;
    }
    port = line.port();
    commandLine.line.set(DeviceSettings::Port, line.port());
    if (commandLine.verbose)
        Console::stamped(QStringLiteral("hostlink: line: ") + commandLine.line.text());
    if (!commandLine.line.simulate)
        checkPort();
    if (commandLine.trace) {
        tap.emplace();
        const QString tapProblem = plugin.setLineTap(&*tap);
        if (!tapProblem.isEmpty()) {
            Console::complain(QStringLiteral("no trace: ") + tapProblem);
            tap.reset();
        }
    }
    return ExitOk;
}

CallResult HostlinkTool::shownAsAsked(const CallResult &result) const
{
    return commandLine.hex ? HexValue::shown(result, commandLine.items) : result;
}

void HostlinkTool::show(const CallResult &result, const QString &command)
{
    if (commandLine.json && commandLine.stats)
        Console::out(QString::fromUtf8(
            ResultPrinter::json(result, command, StatisticsPrinter::json(plugin.lineStatistics()))));
    else if (commandLine.json)
        Console::out(QString::fromUtf8(ResultPrinter::json(result, command)));
    else
        Console::out(ResultPrinter::table(result));
    if (commandLine.stats && !commandLine.json)
        complainStatistics(plugin.lineStatistics());
    if (result.interruptedBy != 0) {
        Console::complain(QStringLiteral("interrupted by %1 after %2 of %3 items")
                              .arg(signalName(result.interruptedBy))
                              .arg(doneCount(result))
                              .arg(result.items.size()));
    }
}

int HostlinkTool::readOrWrite()
{
    // Before the simulated PLC's thread starts, so that it inherits the
    // mask.
    StopSignals stops;
    const int opened = openLine();
    if (opened != ExitOk)
        return opened;
    const DeviceCall call(commandLine.line, port, commandLine.items);
    const bool write = commandLine.command == CommandLine::Write;
    const QList<ItemArgument> &items = commandLine.items;
    const qint64 wireMs = expectedWireMs(commandLine.line, items, write);
    ProgressLine progress(ProgressLine::wanted() && wireMs > progressAboveMs);
    const DeviceCall::Progress tell = [&](int done) {
        progress.show(callProgress(write, items.size(), wireMs, commandLine.line.baud(), done, call.inOneCall(write)));
    };
    CallResult result = shownAsAsked(write ? call.write(plugin, &stops, tell) : call.read(plugin, &stops, tell));
    progress.stop();
    // A stop asked for in the last plugin call, which the plugin served to
    // the end, still ends the command as a stop does.
    if (result.interruptedBy == 0 && stops.requested())
        result.interruptedBy = stops.signal();
    show(result, write ? QStringLiteral("write") : QStringLiteral("read"));
    for (const QString &note : notes(result))
        Console::complain(note);
    if (write)
        complainUnlessEmpty(Hints::runMode(result, commandLine.line));
    complainUnlessEmpty(Hints::missingBank(result));
    return result.exitStatus();
}

int HostlinkTool::watch()
{
    StopSignals stops;
    const int opened = openLine();
    if (opened != ExitOk)
        return opened;
    const DeviceCall call(commandLine.line, port, commandLine.items);
    const Watcher::Format format =
        commandLine.csv ? Watcher::Csv : commandLine.json ? Watcher::Json : Watcher::Text;
    Watcher watcher(format, commandLine.everyRound);
    WatchSummary summary;
    QStringList told;
    bool portSeen = false;
    // Stopped by a signal, a watch ends as every command does, with 128 and
    // the signal's number after its summary; after --count rounds, with the
    // status of its last round.
    int status = ExitOk;
    for (int round = 1;; ++round) {
        const CallResult result = shownAsAsked(call.read(plugin, &stops));
        summary.add(result);
        if (result.interruptedBy != 0)
            break;
        // Looked at before the round is shown: what is said of the port is
        // what the round met, not what a reader of the round did since.
        const QStringList said = notes(result, portSeen);
        Console::out(watcher.report(result, QDateTime::currentDateTime()));
        // Said when they change, as the device line is.
        portSeen = portSeen || !result.portFailed();
        if (said != told) {
            for (const QString &note : said)
                Console::complain(note);
        }
        told = said;
        status = result.exitStatus();
        if (round == commandLine.count || stops.wait(commandLine.intervalMs))
            break;
    }
    Console::complain(summary.text());
    const QList<LineRegistry::UnitCounters> counts = plugin.lineStatistics();
    if (format == Watcher::Json) {
        const QJsonObject last = {{QStringLiteral("summary"), summary.json()},
                                  {QStringLiteral("lines"), StatisticsPrinter::json(counts)}};
        Console::out(QString::fromUtf8(QJsonDocument(last).toJson(QJsonDocument::Compact)) + QLatin1Char('\n'));
    } else {
        complainStatistics(counts);
    }
    return stops.signal() != 0 ? ExitInterrupted + stops.signal() : status;
}

void HostlinkTool::complainStatistics(const QList<LineRegistry::UnitCounters> &counts)
{
    for (const QString &text : StatisticsPrinter::text(counts).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        Console::complain(text);
}


// Through the driver's line unit rather than the plugin, which has no call
// for it; the port is held as a call holds it, and traced as the plugin's
// lines are.
int HostlinkTool::info()
{
    StopSignals stops;
    const int opened = openLine();
    if (opened != ExitOk)
        return opened;
    PlcInfo answer;
    askUnit([&](const QString &on, const HostlinkLine::Logs &logs, TransportTap *traced) {
        answer = PlcInfo::ask(on, commandLine.line, logs, traced);
    });
    if (commandLine.json)
        Console::out(QString::fromUtf8(answer.json(commandLine.line.text())));
    else
        Console::out(answer.text());
    if (!answer.deviceError.isEmpty())
        return deviceFailed(answer.deviceError, answer.portProblem);
    return answer.endCodeError.isEmpty() ? ExitOk : ExitItemFailed;
}

void HostlinkTool::askUnit(const UnitQuestions &ask)
{
    const auto debug = [this](const QString &text) {
        if (commandLine.verbose)
            Console::stamped(text);
    };
    ask(port, {debug, debug}, tap ? &*tap : nullptr);
}

int HostlinkTool::deviceFailed(const QString &deviceError, const QString &portProblem)
{
    Console::complain(QStringLiteral("device error: ") + deviceError + QStringLiteral(" (") +
                      commandLine.line.text() + QLatin1Char(')'));
    CallResult result;
    result.deviceError = deviceError;
    result.portProblem = portProblem;
    for (const QString &note : notes(result))
        Console::complain(note);
    return ExitDeviceFailed;
}

// As info asks, through the driver's line unit. Asked first, before anything
// is opened: where no one can be asked, nothing is sent.
int HostlinkTool::mode()
{
    const QString &target = commandLine.modeTarget;
    if (!target.isEmpty() && !commandLine.yes) {
        const int confirmed = confirmModeChange();
        if (confirmed != ExitOk)
            return confirmed;
    }
    StopSignals stops;
    const int opened = openLine();
    if (opened != ExitOk)
        return opened;
    ModeChange change;
    askUnit([&](const QString &on, const HostlinkLine::Logs &logs, TransportTap *traced) {
        change = ModeChange::run(on, commandLine.line, target, logs, traced);
    });
    Console::out(commandLine.json ? QString::fromUtf8(change.json(commandLine.line.text())) : change.text());
    for (const QString &complaint : change.complaints(commandLine.line))
        Console::complain(complaint);
    if (!change.deviceError.isEmpty())
        return deviceFailed(change.deviceError, change.portProblem);
    return change.exitStatus();
}

// A refusal here is a usage error, as a missing argument is: the command
// line alone must carry the consent where no one is there to give it.
int HostlinkTool::confirmModeChange()
{
    if (!Confirmation::possible()) {
        Console::complain(QStringLiteral("the mode is left as it is: changing it starts or stops the machine, so it "
                                         "is changed only with --yes or after 'yes' typed at a terminal, and "
                                         "standard input is no terminal"));
        Console::err(commandLine.helpHint + QLatin1Char('\n'));
        return ExitUsage;
    }
    if (Confirmation::ask(ModeChange::question(commandLine.modeTarget, commandLine.line)))
        return ExitOk;
    Console::complain(QStringLiteral("the mode is left as it is: the answer was not 'yes'; nothing was sent"));
    return ExitItemFailed;
}

int HostlinkTool::scan()
{
    StopSignals stops;
    const int opened = openLine();
    if (opened != ExitOk)
        return opened;
    Scanner::Plan plan;
    plan.line = commandLine.line;
    plan.firstUnit = commandLine.firstUnit;
    plan.lastUnit = commandLine.lastUnit;
    plan.everyLine = commandLine.everyLine;
    return Scanner(plan, plugin, stops).run();
}

// Needs neither the plugin nor a line: it only looks at the machine.
int HostlinkTool::ports()
{
    const PortLister lister;
    const QList<PortLister::Port> found = lister.ports();
    Console::out(commandLine.json ? QString::fromUtf8(PortLister::json(found)) : lister.text(found));
    return ExitOk;
}

int HostlinkTool::simulate()
{
    StopSignals stops;
    LineSettings settings = commandLine.line;
    settings.simulate = true;
    const QString problem = line.open(settings, commandLine.simulator);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoSimulatorLine;
    }
    Console::out(line.port() + QLatin1Char('\n'));
    Console::err(QStringLiteral("hostlink: simulated PLC, unit %1, on %2; stop it with Ctrl-C\n")
                     .arg(settings.unit)
                     .arg(line.port()));
    stops.wait(-1);
    return ExitOk;
}

int HostlinkTool::demo()
{
    if (!loadPlugin())
        return ExitNoPlugin;
    return Demo::run(plugin);
}
