#ifndef PORTCHECK_H
#define PORTCHECK_H

#include <QString>
#include <QStringList>

// Why a serial port will not open, told in the user's terms before the
// plugin is called: the plugin reports only that the port could not be set
// up, whatever the cause.
class PortCheck
{
public:
    // Empty when the port opens for reading and writing and is a terminal;
    // else the lines to print, the first with the cause, a second with the
    // way out when there is one (the group to join on a permission error).
    static QStringList problems(const QString &port);
};

#endif // PORTCHECK_H
