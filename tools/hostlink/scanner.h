#ifndef SCANNER_H
#define SCANNER_H

#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/pluginclient.h"

#include <QList>
#include <QString>

class StopSignals;
class TraceTap;

// Looks for the PLCs on a line: asks each unit number in turn for one word
// (DM0), through the plugin as every other command does, and reports each
// unit that answers, with a value or with a refusal, since either proves the
// unit and the line settings. With every line setting, it tries the common
// ones one after the other and ends after the first at which some unit
// answered: a line carries one setting, and the rest would cost minutes.
class Scanner
{
public:
    struct Plan {
        LineSettings line;      // the port, and the setting tried first
        int firstUnit = 0;
        int lastUnit = 31;
        bool everyLine = false; // also the other common settings
        bool timeoutGiven = false;
    };

    // The line settings to try, the given one first.
    static QList<LineSettings> settingsToTry(const Plan &plan);
    // A short time-out that still lets a one-word answer come at that speed.
    static int probeTimeoutMs(int baud);

    // Gives the plugin port: plan.line.port, or the path of tap, which then
    // holds the port for each call with that call's line setting. Prints
    // each answer as it comes and a last line with the tally; returns
    // the exit status: 0 when a unit answered, 1 when none did, 2 when the
    // port cannot be used, 128 + the signal when stopped.
    static int run(const Plan &plan, TraceTap *tap, PluginClient &plugin, StopSignals &stops);
};

#endif // SCANNER_H
