/*
 * Loads the plugin or ends the program, then switches recording off before init().
 */
#include "bench/benchplugin.h"

#include "bench/benchline.h"
#include "host/hostmonitor.h"
#include "tests/support/loadplugin.h"

// loader must stay declared before plugin, whose initialiser uses it.
BenchPlugin::BenchPlugin()
    : plugin(loadPlugin(&loader))
{
    if (!plugin)
        failBench(QStringLiteral("plugin: ") + loader.errorString());
    HostMonitor::setRecording(false);
    plugin->init();
}
