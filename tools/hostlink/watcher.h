#ifndef WATCHER_H
#define WATCHER_H

#include "tools/hostlink/callresult.h"

#include <QDateTime>
#include <QList>
#include <QString>

// Follows the items from one round of reads to the next and tells only what
// changed: every item in the first round; afterwards an item whose value or
// error differs from what was last shown, and the device when its error
// comes, changes or goes. Items that a failing device left unread keep what
// was last shown.
class Watcher
{
public:
    explicit Watcher(bool json);

    // What to print for this round: time-stamped lines, or one line of JSON
    // in the document shape of ResultPrinter with a "time" member and only
    // the changed items; empty when nothing changed.
    QString report(const CallResult &round, const QDateTime &at);

private:
    QList<int> changedItems(const CallResult &round) const;
    QString lines(const CallResult &round, const QList<int> &changed, bool deviceChanged, const QString &time) const;
    QString jsonLine(const CallResult &round, const QList<int> &changed, const QString &time) const;

    bool json;
    bool first = true;
    QList<CallResult::Item> shown;
    QString deviceError;
};

#endif // WATCHER_H
