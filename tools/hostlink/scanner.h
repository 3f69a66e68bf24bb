#ifndef SCANNER_H
#define SCANNER_H

#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/pluginclient.h"
#include "tools/hostlink/scanprobe.h"

#include <QList>
#include <QString>

class StopSignals;

// Looks for the PLCs on a line: asks each unit number in turn for one word
// (DM0), through the plugin as every other command does, and reports each
// unit that answers, with a value or with a refusal, since either proves the
// unit and the line settings. With every line setting, it tries the common
// ones one after the other and ends after the first at which some unit
// answered: a line carries one setting, and the rest would cost minutes.
// Every probe at every setting waits as long for the unit to turn round, the
// time-out a read has, so that a scan finds what a read reaches. A unit
// whose answer came only after its probe had ended, which the plugin then
// dropped, is there too, but slow: it is named as such, at the setting at
// which it was asked, and never taken for an answer at another.
class Scanner
{
public:
    struct Plan {
        LineSettings line;      // the port, the setting tried first and the time-out
        int firstUnit = 0;
        int lastUnit = 31;
        bool everyLine = false; // also the other common settings
    };

    // The line settings to try, the given one first.
    static QList<LineSettings> settingsToTry(const Plan &plan);

    Scanner(const Plan &plan, PluginClient &plugin, StopSignals &stops);
    // Prints each answer as it comes and a last line with the tally; returns
    // the exit status: 0 when a unit answered, 1 when none did in time, 2
    // when the port cannot be used, 128 + the signal when stopped.
    int run();

private:
    // One line setting; -1 when done with it, else the status to end with.
    int scan(LineSettings line);
    // Names the units asked at line whose answer came late, among frames.
    void takeLateAnswers(const LineSettings &line, const QList<QByteArray> &frames);
    int finish() const;

    Plan plan;
    PluginClient &plugin;
    StopSignals &stops;
    ScanProbe probe;
    QList<int> unanswered; // units asked at the current setting that gave no answer yet
    int found = 0;
    int late = 0;
    int settingsTried = 0;
};

#endif // SCANNER_H
