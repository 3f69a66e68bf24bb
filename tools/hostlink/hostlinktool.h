#ifndef HOSTLINKTOOL_H
#define HOSTLINKTOOL_H

#include "tools/hostlink/callresult.h"
#include "tools/hostlink/commandline.h"
#include "tools/hostlink/pluginclient.h"

#include <QStringList>

// The command-line host: takes the command line apart, loads the plugin and
// runs one command, whose exit status it returns.
class HostlinkTool
{
public:
    int run(const QStringList &arguments);

private:
    int readOrWrite();
    int watch();
    int simulate();
    int demo();
    bool loadPlugin();
    void show(const CallResult &result, const QString &command);

    CommandLine commandLine;
    PluginClient plugin;
};

#endif // HOSTLINKTOOL_H
