#include "tools/hostlink/statisticsprinter.h"

#include "tools/hostlink/plural.h"

#include <QJsonObject>
#include <QStringList>

namespace {

// The counters by their names in JSON and their nouns in text, in the order
// both show them.
struct Counter {
    const char *key;
    const char *one;
    const char *many;
    quint64 LineCounters::*field;
};

const Counter counters[] = {
    {"exchanges", "exchange", "exchanges", &LineCounters::exchanges},
    {"answers", "answer", "answers", &LineCounters::answers},
    {"timeouts", "time-out", "time-outs", &LineCounters::timeouts},
    {"fcsErrors", "FCS error", "FCS errors", &LineCounters::fcsErrors},
    {"framesDropped", "frame dropped", "frames dropped", &LineCounters::misfits},
    {"echoes", "echo", "echoes", &LineCounters::echoes},
    {"noiseBytes", "noise byte", "noise bytes", &LineCounters::noiseBytes},
    {"unaskedFrames", "unasked frame", "unasked frames", &LineCounters::unasked},
    {"retries", "retry", "retries", &LineCounters::retries},
    {"markers", "marker", "markers", &LineCounters::markers},
    {"skippedCalls", "skipped call", "skipped calls", &LineCounters::skipped},
};

double ms(qint64 us)
{
    return double(us) / 1000.0;
}

} // namespace

QString StatisticsPrinter::text(const QList<LineRegistry::UnitCounters> &lines)
{
    QString out;
    for (const LineRegistry::UnitCounters &line : lines) {
        QStringList parts;
        for (const Counter &counter : counters)
            parts.append(Plural::of(int(line.counters.*counter.field), counter.one, counter.many));
        out += QStringLiteral("line %1 unit %2: %3; answers in %4 ms at most, %5 ms last\n")
                   .arg(line.port)
                   .arg(line.unit)
                   .arg(parts.join(QStringLiteral(", ")))
                   .arg(ms(line.counters.longestAnswerUs), 0, 'f', 1)
                   .arg(ms(line.counters.lastAnswerUs), 0, 'f', 1);
    }
    return out;
}

QJsonArray StatisticsPrinter::json(const QList<LineRegistry::UnitCounters> &lines)
{
    QJsonArray all;
    for (const LineRegistry::UnitCounters &line : lines) {
        QJsonObject object = {{QStringLiteral("port"), line.port}, {QStringLiteral("unit"), line.unit}};
        for (const Counter &counter : counters)
            object.insert(QLatin1String(counter.key), double(line.counters.*counter.field));
        object.insert(QStringLiteral("longestAnswerMs"), ms(line.counters.longestAnswerUs));
        object.insert(QStringLiteral("lastAnswerMs"), ms(line.counters.lastAnswerUs));
        all.append(object);
    }
    return all;
}
