#ifndef STATISTICSPRINTER_H
#define STATISTICSPRINTER_H

#include "plugin/lineregistry.h"

#include <QJsonArray>
#include <QList>
#include <QString>

// What the plugin counted on each line and unit, for people, one line each:
//   line /dev/ttyUSB0 unit 3: 40 exchanges, 38 answers, 2 time-outs, 0 FCS errors, ...
// or for programs, one object each with the counters by name:
//   {"port": "/dev/ttyUSB0", "unit": 3, "exchanges": 40, ..., "longestAnswerMs": 15.2}
class StatisticsPrinter
{
public:
    static QString text(const QList<LineRegistry::UnitCounters> &lines);
    static QJsonArray json(const QList<LineRegistry::UnitCounters> &lines);
};

#endif // STATISTICSPRINTER_H
