#ifndef HINTS_H
#define HINTS_H

#include "tools/hostlink/callresult.h"
#include "tools/hostlink/linesettings.h"

#include <QString>
#include <QStringList>

// What to try next, after a result whose texts, the plugin's own, say what
// went wrong but not what to do about it. Each is a line for standard error,
// empty when the result calls for none.
class Hints
{
public:
    // A write at the settings of line refused because of the PLC's
    // operating mode (end code 01).
    static QString runMode(const CallResult &write, const LineSettings &line);
    // An EM item refused as a data area the PLC does not have (end code 15).
    static QString missingBank(const CallResult &result);
    // A call at the settings of line that timed out: what its cause points
    // to, and what to do; empty for a result that did not time out.
    static QString timedOut(const CallResult &result, const LineSettings &line);
    // A network port that could not be used, or whose line went in a call:
    // what its cause (the line's text of it) points to, and what to do;
    // empty for a cause the text itself makes plain.
    static QString networkPort(const QString &cause, const LineSettings &line);
    // The port's device file went away while the program watched it.
    static QString portGone(const LineSettings &line);
    // A scan found no unit; everyLine: at the common line settings too.
    static QString nothingFound(const LineSettings &line, bool everyLine);
    // A scan heard units answer only after their probes had ended.
    static QString lateAnswers(const LineSettings &line);

    // The command line of the program's command name at the settings of
    // line, those that are the program's defaults left out, then arguments.
    static QString command(const QString &name, const LineSettings &line, const QStringList &arguments = {});
    // "0D (the code's text)", or the code alone when it has none.
    static QString endCodeText(const QString &endCode);

private:
    static QString lineGone(const CallResult &result, const LineSettings &line, const QString &how);
    static QString readBack(const CallResult &result, const LineSettings &line);
};

#endif // HINTS_H
