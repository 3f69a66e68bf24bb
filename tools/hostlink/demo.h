#ifndef DEMO_H
#define DEMO_H

#include "tools/hostlink/pluginclient.h"

// The program's embedded default: a simulated PLC in this process, a few
// values of several types written to it through the plugin and read back.
class Demo
{
public:
    // The exit status as for a read; an item read back other than written
    // counts as a failed item.
    static int run(PluginClient &plugin);
};

#endif // DEMO_H
