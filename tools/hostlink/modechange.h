#ifndef MODECHANGE_H
#define MODECHANGE_H

#include "plugin/hostlinkline.h"
#include "serial/transporttap.h"
#include "tools/hostlink/linesettings.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The PLC's operating mode read with MS, or changed on purpose with SC and
// read back before and after. Changing the mode starts or stops the
// machine the PLC runs, so only the person at the command line does it:
// the plugin never does.
class ModeChange
{
public:
    // The mode's code that SC takes for a word (program, monitor or run,
    // in any case); empty for a word that names no mode.
    static QByteArray codeOf(const QString &word);
    // "program, monitor or run".
    static QString words();
    // What the person at the terminal is asked before target is set.
    static QString question(const QString &target, const LineSettings &line);

    // Reads the mode of the unit at the settings of line, on port (the
    // line's own or the trace tap's); with a target (a word of codeOf),
    // changes it to that, and reads it again.
    static ModeChange run(const QString &port, const LineSettings &line, const QString &target,
                          const HostlinkLine::Logs &logs, TransportTap *tap = nullptr);

    QString target;       // empty: the mode is only read
    int before = -1;      // the mode read first, as PlcInfo::modeBitsOf; -1: not read
    int after = -1;       // read after the change; -1: not read
    QString endCode;      // the PLC refused a command: its end code ...
    QString endCodeError; // ... and its text as the plugin words it
    bool refusedChange = false; // the refused command was the change
    bool changeUnknown = false; // the change went out and its answer did not come
    QString deviceError;  // empty when the line served; else as the plugin words it
    QString portProblem;  // why the port was unusable

    QString text() const;
    QByteArray json(const QString &line) const;
    // What went wrong beside a device error, with the next step: lines for
    // standard error.
    QStringList complaints(const LineSettings &line) const;
    int exitStatus() const;

private:
    // The mode the PLC reported last, as modeBitsOf; -1 when none.
    int now() const;
    bool tookOther() const;
};

#endif // MODECHANGE_H
