#ifndef READCYCLE_H
#define READCYCLE_H

#include "host/hostrecords.h"
#include "plugin/callitem.h"
#include "plugin/cyclecall.h"
#include "plugin/readplan.h"
#include "plugin/statevalues.h"

#include <QByteArray>
#include <QList>
#include <QVector>

// A read call's items served on its line: one command per item, or, as the
// device's block size allows, neighbouring words in one read; state items
// by StateValues. Values and error texts go straight into the host's
// records.
class ReadCycle
{
public:
    using Outcome = CycleCall::Outcome;

    explicit ReadCycle(CycleCall &call);

    Outcome readItems(LogList &list);

private:
    using Exchange = CycleCall::Exchange;

    Outcome readEach();
    Outcome readInSpans(int blockWords);
    int newReadChars() const;
    Outcome readSpan(const ReadPlan::Span &span, bool *refused = nullptr);
    bool isItemsOwnRead(const ReadPlan::Span &span, const QByteArray &command) const;
    Outcome readSpanItemByItem(const ReadPlan::Span &span);
    void storeSpanValues(const ReadPlan::Span &span, const QByteArray &answer);
    Outcome readInFrameSpans(const ReadPlan::Span &span, bool refusedByPlc);
    void logReading(int place);
    Outcome readItem(int place);

    CycleCall &call;
    // The call's items: the host's records, and each one typed.
    QList<DataItem> *records = nullptr;
    QVector<CallItem> items;
    // The device's, for every value made of the words read.
    ValueOrder order;
    // The PLC's state and the line's counts, for the items that name them.
    StateValues states;
};

#endif // READCYCLE_H
