#ifndef LINESTATISTICS_H
#define LINESTATISTICS_H

#include "plugin/lineregistry.h"

#include <QList>
#include <QtPlugin>

// The plugin object's second face, for programs that load it and want to
// know how its lines fare: the host needs none of it. Each line and unit
// the object has served, with what happened there.
class LineStatisticsInterface
{
public:
    virtual ~LineStatisticsInterface() = default;
    virtual QList<LineRegistry::UnitCounters> lineStatistics() = 0;
};

#define LineStatisticsInterface_iid "omronhostlink.LineStatistics/1.0"
Q_DECLARE_INTERFACE(LineStatisticsInterface, LineStatisticsInterface_iid)

#endif // LINESTATISTICS_H
