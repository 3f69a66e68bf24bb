#ifndef WRITECYCLE_H
#define WRITECYCLE_H

#include "host/hostrecords.h"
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

    WritePlan planWrites(QList<DataItem> &items, int blockWords, QVector<QByteArray> *words);
    void logWriting(DataItem &item);
    Outcome writeRun(QList<DataItem> &items, const WritePlan::Run &run, const QVector<QByteArray> &words,
                     QByteArray *buffer);
    Outcome writeBlock(QList<DataItem> &items, const WritePlan::Run &run, const QVector<QByteArray> &words,
                       QByteArray *buffer);
    Outcome writeBits(QList<DataItem> &items, const QVector<int> &places, QByteArray *buffer);
    QVector<int> validBits(QList<DataItem> &items, const QVector<int> &places);
    Outcome writeBitsOnce(QList<DataItem> &items, const QVector<int> &places, bool mayRetry, QByteArray *buffer,
                          bool *retry);
    bool readBitsWord(QList<DataItem> &items, const QVector<int> &places, QByteArray *buffer, QByteArray *word,
                      Outcome *outcome);
    QVector<int> setBits(QList<DataItem> &items, const QVector<int> &places, QByteArray *word,
                         QString *wordAddress);
    Exchange writeBitsWord(const QString &wordAddress, const QByteArray &word, QByteArray *buffer,
                           QString *endCode);
    Outcome reportBitsWrite(QList<DataItem> &items, const QVector<int> &changed, Exchange sent,
                            const QString &endCode);
    Outcome writeWord(DataItem &item, QByteArray *buffer);
    Outcome stopWriting(Exchange failed, Outcome stop, ItemInstancePlugin &item, bool writeSent);
    Outcome stopWritingAll(QList<DataItem> &items, const QVector<int> &places, Exchange failed, Outcome stop,
                           bool writeSent);

    CycleCall &call;
};

#endif // WRITECYCLE_H
