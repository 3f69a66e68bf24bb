#ifndef WATCHSUMMARY_H
#define WATCHSUMMARY_H

#include "tools/hostlink/callresult.h"

#include <QJsonObject>
#include <QString>

// The tally a watch prints when it ends:
// "12 rounds, 24 items answered, 1 time-out, 0 errors", and
// ", 3 skipped" when the plugin skipped rounds of a unit that does not
// answer. An item is answered when it got a value or the PLC
// refused it with an end code; a time-out is a round that the PLC left
// unanswered; an error is an item's error text or any other device failure;
// a skipped round is neither. A round cut short by a stop counts its
// items but not itself.
class WatchSummary
{
public:
    void add(const CallResult &round);
    QString text() const;
    QJsonObject json() const;

    int rounds = 0;
    int answered = 0;
    int timeOuts = 0;
    int errors = 0;
    int skipped = 0;
};

#endif // WATCHSUMMARY_H
