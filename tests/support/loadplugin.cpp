#include "tests/support/loadplugin.h"

VemoInterface *loadPlugin(QPluginLoader *loader)
{
    loader->setFileName(QStringLiteral(HOSTLINK_PLUGIN_PATH));
    return qobject_cast<VemoInterface *>(loader->instance());
}
