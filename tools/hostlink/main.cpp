// hostlink: reads and writes PLC values over a Host Link serial line by
// loading the OmronHostlink plugin and calling it as the host does.

#include "tools/hostlink/hostlinktool.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hostlink"));
    HostlinkTool tool;
    return tool.run(app.arguments());
}
