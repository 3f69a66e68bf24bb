#ifndef HOSTLINKTOOL_H
#define HOSTLINKTOOL_H

#include "plugin/hostlinkline.h"
#include "tools/hostlink/callresult.h"
#include "tools/hostlink/commandline.h"
#include "tools/hostlink/plcline.h"
#include "tools/hostlink/pluginclient.h"
#include "tools/hostlink/tracetap.h"

#include <QStringList>

#include <functional>
#include <optional>

// The command-line host: takes the command line apart, loads the plugin and
// runs one command, whose exit status it returns.
class HostlinkTool
{
public:
    int run(const QStringList &arguments);

private:
    int runCommand();
    int readOrWrite();
    int watch();
    int scan();
    int info();
    int mode();
    int confirmModeChange();
    // Questions to the unit on the program's line, with its logs and trace.
    using UnitQuestions = std::function<void(const QString &port, const HostlinkLine::Logs &, TransportTap *)>;
    void askUnit(const UnitQuestions &ask);
    // The device error of a unit asked through the line unit, with the
    // notes on its cause; the status to end with.
    int deviceFailed(const QString &deviceError, const QString &portProblem);
    int simulate();
    int demo();
    bool loadPlugin();
    // Loads the plugin and opens the line, with the tap on the plugin's
    // lines for --trace; ExitOk, or the status to end with.
    int openLine();
    void checkPort();
    QStringList notes(const CallResult &result, bool portSeen = false) const;
    // The values as the options ask them shown (--hex).
    CallResult shownAsAsked(const CallResult &result) const;
    void show(const CallResult &result, const QString &command);
    // The counts as text, on standard error for every command: standard
    // output holds only results, for a pipe or a script.
    static void complainStatistics(const QList<LineRegistry::UnitCounters> &counts);

    CommandLine commandLine;
    // Before the plugin, so that it outlives every call the plugin makes.
    std::optional<TraceTap> tap;
    PluginClient plugin;
    PlcLine line;
    QString port; // the port the plugin is given
};

#endif // HOSTLINKTOOL_H
