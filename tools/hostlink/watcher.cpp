#include "tools/hostlink/watcher.h"

#include "tools/hostlink/resultprinter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const QString deviceLabel = QStringLiteral("device");

bool sameOutcome(const CallResult::Item &a, const CallResult::Item &b)
{
    return a.state == b.state && a.value == b.value && a.error == b.error;
}

} // namespace

Watcher::Watcher(bool json) : json(json)
{
}

QString Watcher::report(const CallResult &round, const QDateTime &at)
{
    const QList<int> changed = changedItems(round);
    const bool deviceChanged = first ? !round.deviceError.isEmpty() : round.deviceError != deviceError;
    first = false;
    shown.reserve(round.items.size());
    while (shown.size() < round.items.size())
        shown.append(CallResult::Item());
    for (int i : changed)
        shown[i] = round.items[i];
    deviceError = round.deviceError;
    if (changed.isEmpty() && !deviceChanged)
        return QString();

    const QString time = at.toString(Qt::ISODateWithMs);
    return json ? jsonLine(round, changed, time) : lines(round, changed, deviceChanged, time);
}

QList<int> Watcher::changedItems(const CallResult &round) const
{
    QList<int> changed;
    for (int i = 0; i < round.items.size(); ++i) {
        const CallResult::Item &item = round.items[i];
        if (!round.deviceError.isEmpty() && item.state == CallResult::Unknown)
            continue;
        if (first || i >= shown.size() || !sameOutcome(item, shown[i]))
            changed.append(i);
    }
    return changed;
}

QString Watcher::lines(const CallResult &round, const QList<int> &changed, bool deviceChanged,
                       const QString &time) const
{
    int width = deviceLabel.size();
    for (const CallResult::Item &item : round.items)
        width = qMax(width, item.label.size());
    QString text;
    for (int i : changed) {
        const CallResult::Item &item = round.items[i];
        text += time + QStringLiteral("  ") + item.label.leftJustified(width) + QStringLiteral("  ") +
                ResultPrinter::resultText(item) + QLatin1Char('\n');
    }
    if (deviceChanged) {
        text += time + QStringLiteral("  ") + deviceLabel.leftJustified(width) + QStringLiteral("  ") +
                ResultPrinter::deviceText(round.deviceError) + QLatin1Char('\n');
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
