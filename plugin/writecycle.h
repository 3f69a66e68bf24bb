#ifndef WRITECYCLE_H
#define WRITECYCLE_H

#include "host/hostrecords.h"
#include "plugin/callitem.h"
#include "plugin/cyclecall.h"
#include "plugin/writeplan.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVector>

// A write call's items served on its line: each word item in a command of
// its own, or, as the device's block size allows, neighbouring words in one
// command, and bits by a read and a write of their word. Error texts go
// straight into the host's records; written values are not read back.
class WriteCycle
{
public:
    using Outcome = CycleCall::Outcome;

    explicit WriteCycle(CycleCall &call);

    Outcome writeItems(LogList &list);

private:
    using Exchange = CycleCall::Exchange;

    WritePlan planWrites(int blockWords) const;
    void logWriting(int place);
    Outcome writeRun(const WritePlan::Run &run);
    Outcome writeBlock(const WritePlan::Run &run);
    Outcome writeEachOf(const QVector<int> &places);
    Outcome writeBits(const QVector<int> &places);
    QVector<int> validBits(const QVector<int> &places);
    Outcome writeBitsOnce(const QVector<int> &places, bool mayRetry, bool *retry);
    bool setsWholeWord(const QVector<int> &places) const;
    bool readBitsWord(const QVector<int> &places, QByteArray *word, Outcome *outcome);
    QVector<int> setBits(const QVector<int> &places, QByteArray *word);
    Exchange writeBitsWord(const PlcItem &bit, const QByteArray &word, QString *endCode);
    Outcome reportBitsWrite(const QVector<int> &changed, Exchange sent, const QString &endCode);
    Outcome writeWord(int place);
    Outcome stopWriting(Exchange failed, Outcome stop, ItemInstancePlugin &item, bool writeSent);
    Outcome stopWritingAll(const QVector<int> &places, Exchange failed, Outcome stop, bool writeSent);
    ItemInstancePlugin &record(int place);

    CycleCall &call;
    // The call's items: the host's records, and each one typed.
    QList<DataItem> *records = nullptr;
    QVector<CallItem> items;
};

#endif // WRITECYCLE_H
