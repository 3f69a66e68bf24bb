#ifndef WATCHER_H
#define WATCHER_H

#include "tools/hostlink/callresult.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Follows the items from one round of reads to the next and says what to
// print for each round. Time stamps are ISO 8601 with the UTC offset.
// - Changes (text or JSON): every item in the first round; afterwards an
//   item whose value or error differs from what was last shown, and the
//   device when its error comes, changes or goes. Items that a failing
//   device left unread keep what was last shown.
// - Every round (text or JSON): every item and the device, each round.
// - CSV: a header line before the first round, then one row per round:
//   time, one column per item, the device.
class Watcher
{
public:
    enum Format { Text, Json, Csv };

    Watcher(Format format, bool everyRound);

    // Empty when there is nothing to print for this round.
    QString report(const CallResult &round, const QDateTime &at);

    static QString timeText(const QDateTime &at);

private:
    QList<int> changedItems(const CallResult &round) const;
    QString lines(const CallResult &round, const QList<int> &changed, bool deviceChanged, const QString &time) const;
    QString jsonLine(const CallResult &round, const QList<int> &changed, const QString &time) const;
    static QString csvHeader(const CallResult &round);
    static QString csvRow(const CallResult &round, const QString &time);

    Format format;
    bool everyRound;
    bool first = true;
    QList<CallResult::Item> shown;
    QString deviceError;
};

#endif // WATCHER_H
