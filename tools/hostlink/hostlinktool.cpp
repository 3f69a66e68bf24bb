#include "tools/hostlink/hostlinktool.h"

#include "host/hostmonitor.h"
#include "tools/hostlink/console.h"
#include "tools/hostlink/demo.h"
#include "tools/hostlink/devicecall.h"
#include "tools/hostlink/exitstatus.h"
#include "tools/hostlink/plcline.h"
#include "tools/hostlink/resultprinter.h"
#include "tools/hostlink/stopsignals.h"
#include "tools/hostlink/watcher.h"

#include <QDateTime>

int HostlinkTool::run(const QStringList &arguments)
{
    if (!commandLine.parse(arguments)) {
        Console::complain(commandLine.error);
        Console::err(QStringLiteral("\n") + commandLine.usage);
        return ExitUsage;
    }
    if (commandLine.helpRequested) {
        Console::out(commandLine.usage);
        return ExitOk;
    }
    // A watch may run for weeks; the host stand-in must not keep its history.
    HostMonitor::setRecording(false);
    if (commandLine.verbose)
        HostMonitor::setLogSink(
            [](HostMonitor::Level, const QString &text) { Console::err(text + QLatin1Char('\n')); });

    switch (commandLine.command) {
    case CommandLine::Read:
    case CommandLine::Write:
        return readOrWrite();
    case CommandLine::Watch:
        return watch();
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

void HostlinkTool::show(const CallResult &result, const QString &command)
{
    if (commandLine.json)
        Console::out(QString::fromUtf8(ResultPrinter::json(result, command)));
    else
        Console::out(ResultPrinter::table(result));
}

int HostlinkTool::readOrWrite()
{
    if (!loadPlugin())
        return ExitNoPlugin;
    PlcLine line;
    const QString problem = line.open(commandLine.line);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoPty;
    }
    const DeviceCall call(commandLine.line, line.port(), commandLine.items);
    const bool write = commandLine.command == CommandLine::Write;
    const CallResult result = write ? call.write(plugin) : call.read(plugin);
    show(result, write ? QStringLiteral("write") : QStringLiteral("read"));
    return result.exitStatus();
}

int HostlinkTool::watch()
{
    // Before the simulated PLC's thread starts, so that it inherits the mask.
    StopSignals stops;
    if (!loadPlugin())
        return ExitNoPlugin;
    PlcLine line;
    const QString problem = line.open(commandLine.line);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoPty;
    }
    const DeviceCall call(commandLine.line, line.port(), commandLine.items);
    Watcher watcher(commandLine.json);
    int status = ExitOk;
    for (int round = 1;; ++round) {
        const CallResult result = call.read(plugin);
        Console::out(watcher.report(result, QDateTime::currentDateTime()));
        status = result.exitStatus();
        if (round == commandLine.count || stops.wait(commandLine.intervalMs))
            break;
    }
    return status;
}

int HostlinkTool::simulate()
{
    StopSignals stops;
    LineSettings settings = commandLine.line;
    settings.simulate = true;
    PlcLine line;
    const QString problem = line.open(settings, commandLine.paceBaud);
    if (!problem.isEmpty()) {
        Console::complain(problem);
        return ExitNoPty;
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
