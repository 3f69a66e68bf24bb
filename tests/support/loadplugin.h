#ifndef TESTS_SUPPORT_LOADPLUGIN_H
#define TESTS_SUPPORT_LOADPLUGIN_H

#include "host/vemointerface.h"

#include <QPluginLoader>

// The plugin loaded from its built file as the host loads it; nullptr, and
// the cause in loader->errorString(), when it cannot be.
VemoInterface *loadPlugin(QPluginLoader *loader);

#endif // TESTS_SUPPORT_LOADPLUGIN_H
