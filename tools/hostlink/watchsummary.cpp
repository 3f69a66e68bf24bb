#include "tools/hostlink/watchsummary.h"

namespace {

// The plugin marks the texts that carry a PLC's end code this way.
const QString plcErrorPrefix = QStringLiteral(" PLC: ");
const QString timeOutErrors[] = {QStringLiteral("Timeout"), QStringLiteral("Timeout reading")};

QString counted(int n, const char *one, const char *many)
{
    return QString::number(n) + QLatin1Char(' ') + QLatin1String(n == 1 ? one : many);
}

bool isTimeOut(const QString &deviceError)
{
    for (const QString &text : timeOutErrors) {
        if (deviceError == text)
            return true;
    }
    return false;
}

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
    if (isTimeOut(round.deviceError))
        ++timeOuts;
    else if (!round.deviceError.isEmpty())
        ++errors;
}

QString WatchSummary::text() const
{
    return counted(rounds, "round", "rounds") + QStringLiteral(", ") +
           counted(answered, "exchange answered", "exchanges answered") + QStringLiteral(", ") +
           counted(timeOuts, "time-out", "time-outs") + QStringLiteral(", ") + counted(errors, "error", "errors");
}
