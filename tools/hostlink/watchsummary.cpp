#include "tools/hostlink/watchsummary.h"

#include "tools/hostlink/plural.h"

namespace {

// The plugin marks the texts that carry a PLC's end code this way, and a
// call it skipped for a unit that does not answer.
const QString plcErrorPrefix = QStringLiteral(" PLC: ");
const QString skippedPrefix = QStringLiteral("Skipped:");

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
    else if (round.deviceError.startsWith(skippedPrefix))
        ++skipped;
    else if (!round.deviceError.isEmpty())
        ++errors;
}

QString WatchSummary::text() const
{
    return Plural::of(rounds, "round", "rounds") + QStringLiteral(", ") +
           Plural::of(answered, "item answered", "items answered") + QStringLiteral(", ") +
           Plural::of(timeOuts, "time-out", "time-outs") + QStringLiteral(", ") + Plural::of(errors, "error", "errors") +
           (skipped > 0 ? QStringLiteral(", %1 skipped").arg(skipped) : QString());
}

QJsonObject WatchSummary::json() const
{
    return {{QStringLiteral("rounds"), rounds},
            {QStringLiteral("answered"), answered},
            {QStringLiteral("timeouts"), timeOuts},
            {QStringLiteral("errors"), errors},
            {QStringLiteral("skipped"), skipped}};
}
