#include "tools/hostlink/watcher.h"

#include "tools/hostlink/resultprinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

const QString deviceLabel = QStringLiteral("device");
const QString timeHeading = QStringLiteral("time");

bool sameOutcome(const CallResult::Item &a, const CallResult::Item &b)
{
    return a.state == b.state && a.value == b.value && a.error == b.error;
}

// RFC 4180: a cell with a comma, a quote or a line end goes in quotes, its
// quotes doubled; the PLC's error texts have commas.
QString csvCell(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvLine(const QStringList &cells)
{
    QStringList quoted;
    for (const QString &cell : cells)
        quoted.append(csvCell(cell));
    return quoted.join(QLatin1Char(',')) + QLatin1Char('\n');
}

} // namespace

Watcher::Watcher(Format format, bool everyRound) : format(format), everyRound(everyRound || format == Csv)
{
}

QString Watcher::timeText(const QDateTime &at)
{
    return at.toOffsetFromUtc(at.offsetFromUtc()).toString(Qt::ISODateWithMs);
}

QString Watcher::report(const CallResult &round, const QDateTime &at)
{
    const QString time = timeText(at);
    if (format == Csv) {
        const QString header = first ? csvHeader(round) : QString();
        first = false;
        return header + csvRow(round, time);
    }
    const QList<int> changed = changedItems(round);
    const bool deviceChanged =
        everyRound || (first ? !round.deviceError.isEmpty() : round.deviceError != deviceError);
    first = false;
    while (shown.size() < round.items.size())
        shown.append(CallResult::Item());
    for (int i : changed)
        shown[i] = round.items[i];
    deviceError = round.deviceError;
    if (changed.isEmpty() && !deviceChanged)
        return QString();
    return format == Json ? jsonLine(round, changed, time) : lines(round, changed, deviceChanged, time);
}

QList<int> Watcher::changedItems(const CallResult &round) const
{
    QList<int> changed;
    for (int i = 0; i < round.items.size(); ++i) {
        const CallResult::Item &item = round.items[i];
        if (everyRound || first || i >= shown.size())
            changed.append(i);
        else if (!(!round.deviceError.isEmpty() && item.state == CallResult::Unknown) && !sameOutcome(item, shown[i]))
            changed.append(i);
    }
    return changed;
}

QString Watcher::lines(const CallResult &round, const QList<int> &changed, bool deviceChanged,
                       const QString &time) const
{
    int width = deviceLabel.size();
    for (const CallResult::Item &item : round.items)
        width = qMax(width, ResultPrinter::labelAndName(item).size());
    QString text;
    for (int i : changed) {
        const CallResult::Item &item = round.items[i];
        text += time + QStringLiteral("  ") + ResultPrinter::labelAndName(item).leftJustified(width) +
                QStringLiteral("  ") + ResultPrinter::resultText(item) + QLatin1Char('\n');
    }
    if (deviceChanged) {
        text += time + QStringLiteral("  ") + deviceLabel.leftJustified(width) + QStringLiteral("  ") +
                ResultPrinter::deviceText(round) + QLatin1Char('\n');
    }
    return text;
}

QString Watcher::jsonLine(const CallResult &round, const QList<int> &changed, const QString &time) const
{
    QJsonArray items;
    for (int i : changed)
        items.append(ResultPrinter::itemJson(round.items[i]));
    const QJsonObject document = {
        {QStringLiteral("command"), QStringLiteral("watch")},
        {QStringLiteral("time"), time},
        {QStringLiteral("items"), items},
        {QStringLiteral("deviceError"), round.deviceError.isEmpty() ? QJsonValue(QJsonValue::Null)
                                                                    : QJsonValue(round.deviceError)}};
    return QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)) + QLatin1Char('\n');
}

QString Watcher::csvHeader(const CallResult &round)
{
    QStringList cells = {timeHeading};
    for (const CallResult::Item &item : round.items)
        cells.append(ResultPrinter::labelAndName(item));
    cells.append(deviceLabel);
    return csvLine(cells);
}

// An item without a value or error (the device failed first) is an empty
// cell, which a spreadsheet takes for a gap in the series.
QString Watcher::csvRow(const CallResult &round, const QString &time)
{
    QStringList cells = {time};
    for (const CallResult::Item &item : round.items)
        cells.append(item.state == CallResult::Unknown ? QString() : ResultPrinter::resultText(item));
    cells.append(ResultPrinter::deviceText(round));
    return csvLine(cells);
}
