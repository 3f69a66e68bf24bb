#ifndef SCANPROBE_H
#define SCANPROBE_H

#include "protocol/hostlinkmanager.h"
#include "tools/hostlink/itemargument.h"

#include <QByteArray>
#include <QString>

// The one-word read that a scan sends each unit, and the judgement of a
// frame that came back for it. A frame carries no time stamp, so whether it
// is a unit's answer to the probe is told from what is in it, as the plugin
// tells an answer: the unit, the read header, end code 00 and a sound FCS.
class ScanProbe
{
public:
    ScanProbe();

    const ItemArgument &item() const { return probe; }
    // "DM0", as the answers name the word.
    QString address() const { return probe.address; }
    // Whether frame (from its '@' to its "*\r") is unit's answer to the
    // probe with end code 00; *value is the word as a read shows it.
    bool answeredBy(const QByteArray &frame, int unit, QString *value);

private:
    ItemArgument probe;
    HostlinkManager protocol;
};

#endif // SCANPROBE_H
