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
    // Lets ask put its questions to the unit itself, through the driver's
    // line unit, on the plugin's port or the trace tap's, held meanwhile;
    // ask gets the port and the logs. Why the tap could not take the port,
    // when ask was not called for that.
    QString askUnit(const std::function<void(const QString &, const HostlinkLine::Logs &)> &ask);
    // The device error of a unit asked through the line unit, with the
    // notes on its cause; the status to end with.
    int deviceFailed(const QString &deviceError, const QString &portProblem);
    int simulate();
    int demo();
    bool loadPlugin();
    // Loads the plugin and opens the line (with its tap, for --trace);
    // ExitOk, or the status to end with.
    int openLine();
    void checkPort();
    QStringList notes(const CallResult &result, bool portSeen = false) const;
    void show(const CallResult &result, const QString &command);
    // What the plugin counted, each line under the port the user gave.
    QList<LineRegistry::UnitCounters> lineStatistics();

    CommandLine commandLine;
    PluginClient plugin;
    PlcLine line;
    TraceTap tap;
    bool tracing = false; // the plugin talks to the tap
    QString port; // the path the plugin is given
};

#endif // HOSTLINKTOOL_H
