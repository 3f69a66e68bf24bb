#include "tools/hostlink/watchsummary.h"

#include "tools/hostlink/plural.h"

namespace {

// The plugin marks the texts that carry a PLC's end code this way.
const QString plcErrorPrefix = QStringLiteral(" PLC: ");

} // namespace

void WatchSummary::add(const CallResult &round)
{
    if (round.interruptedBy == 0)
        ++rounds;
    for (const CallResult::Item &item : round.items) {
        if (item.state == CallResult::Done || item.error.startsWith(plcErrorPrefix))
            ++answered;
        if (item.state == CallResult::Failed)
            ++errors;
    }
    if (round.timedOut())
        ++timeOuts;
    else if (!round.deviceError.isEmpty())
        ++errors;
}

QString WatchSummary::text() const
{
    return Plural::of(rounds, "round", "rounds") + QStringLiteral(", ") +
           Plural::of(answered, "exchange answered", "exchanges answered") + QStringLiteral(", ") +
           Plural::of(timeOuts, "time-out", "time-outs") + QStringLiteral(", ") + Plural::of(errors, "error", "errors");
}
