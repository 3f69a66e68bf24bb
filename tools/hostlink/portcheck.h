#ifndef PORTCHECK_H
#define PORTCHECK_H

#include "tools/hostlink/callresult.h"
#include "tools/hostlink/linesettings.h"

#include <QString>
#include <QStringList>

// Why a port will not serve, told in the user's terms: for a serial port
// the plugin reports only that it could not be set up, whatever the cause;
// for a network port it names the cause, which points to the next step.
class PortCheck
{
public:
    // Empty when the port opens for reading and writing and is a terminal;
    // else the lines to print, the first with the cause, a second with the
    // way out when there is one (the group to join on a permission error).
    static QStringList problems(const QString &port);
    // The lines to print after a call found the port unusable: the cause of
    // the open, else that of the lock or the set-up with the processes that
    // hold the lock. knownProblem: the serial library's text of what the
    // program met itself (info opens the port itself); empty: the port is
    // tried once more to find it.
    static QStringList whyUnusable(const LineSettings &line, const QString &knownProblem);
    // The lines to print after a call whose result says the port could not
    // be used: for a serial port whyUnusable's, for a network port what the
    // cause in the device's text points to.
    static QStringList whyFailed(const LineSettings &line, const CallResult &result);
    // A warning when other processes have the port open without its lock
    // and keep it so (not those that wait for it, up to waitMs): the
    // plugin's calls cannot keep them off the line.
    static QStringList sharers(const QString &port, int waitMs);
    // Whether the port's device file does not exist (an adapter unplugged);
    // never for a network port, which has none.
    static bool isGone(const QString &port);
};

#endif // PORTCHECK_H
