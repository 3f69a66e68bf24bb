#ifndef HOSTLINKTOOL_H
#define HOSTLINKTOOL_H

#include "tools/hostlink/callresult.h"
#include "tools/hostlink/commandline.h"
#include "tools/hostlink/plcline.h"
#include "tools/hostlink/pluginclient.h"
#include "tools/hostlink/tracetap.h"

#include <QStringList>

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
    int simulate();
    int demo();
    bool loadPlugin();
    // Loads the plugin and opens the line (with its tap, for --trace);
    // ExitOk, or the status to end with.
    int openLine();
    void checkPort();
    QStringList notes(const CallResult &result, bool portSeen = false) const;
    // The values as the options ask them shown (--hex).
    CallResult shownAsAsked(const CallResult &result) const;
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
