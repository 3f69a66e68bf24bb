#ifndef READCYCLE_H
#define READCYCLE_H

#include "host/hostrecords.h"
#include "plugin/cyclecall.h"
#include "plugin/readplan.h"

#include <QByteArray>
#include <QList>

// A read call's items served on its line: one command per item, or, as the
// device's block size allows, neighbouring words in one read. Values and
// error texts go straight into the host's records.
class ReadCycle
{
public:
    using Outcome = CycleCall::Outcome;

    explicit ReadCycle(CycleCall &call);

    Outcome readItems(LogList &list);

private:
    using Exchange = CycleCall::Exchange;

    Outcome readEach(QList<DataItem> &items);
    Outcome readInSpans(QList<DataItem> &items, int blockWords);
    int newReadChars() const;
    Outcome readSpan(QList<DataItem> &items, const ReadPlan::Span &span, QByteArray *command,
                     bool *refused = nullptr);
    Outcome readInFrameSpans(QList<DataItem> &items, const ReadPlan::Span &span, bool refusedByPlc,
                             QByteArray *command);
    void logReading(const ItemInstancePlugin &config);
    Outcome readItem(DataItem &item, QByteArray *command);

    CycleCall &call;
};

#endif // READCYCLE_H
