#ifndef BENCH_BENCHPLUGIN_H
#define BENCH_BENCHPLUGIN_H

#include "host/vemointerface.h"

#include <QPluginLoader>
#include <QString>

// The plugin loaded from its built file as the host loads it, and
// initialised; the program ends when it cannot be loaded. The monitor's
// history is off: a host keeps its log elsewhere, so the history would only
// cost the plugin memory and time that no host charges it.
class BenchPlugin
{
public:
    BenchPlugin();
    BenchPlugin(const BenchPlugin &) = delete;
    BenchPlugin &operator=(const BenchPlugin &) = delete;

    VemoInterface *operator->() const { return plugin; }
    VemoInterface *get() const { return plugin; }
    QString fileName() const { return loader.fileName(); }

private:
    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
};

#endif // BENCH_BENCHPLUGIN_H
