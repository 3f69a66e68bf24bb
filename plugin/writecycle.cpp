#include "plugin/writecycle.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"

#include <QStringBuilder>

namespace {

// What the items of a write call that ended early say.
const QString WriteNotConfirmedText = FailureCause::unconfirmedWriteText();
const QString NotWrittenText = QStringLiteral("Not written: the call ended at a time-out");

bool isBitValue(const QString &value)
{
    return value == QLatin1String("0") || value == QLatin1String("1");
}

} // namespace

WriteCycle::WriteCycle(CycleCall &call) : call(call)
{
}

// The items are written run by run, in list order; a run that ends the
// call leaves every item after it unwritten.
WriteCycle::Outcome WriteCycle::writeItems(LogList &list)
{
    QList<DataItem> &items = list.items;
    const int blockWords =
        WritePlan::blockWords(list.device.properties[DeviceSettings::key(DeviceSettings::WriteBlockWords)]);
    QVector<QByteArray> words(items.size());
    const WritePlan plan = planWrites(items, blockWords, &words);
    QByteArray buffer;
    int done = 0;
    for (const WritePlan::Run &run : plan.runs(blockWords)) {
        for (int place : run.places)
            logWriting(items[place]);
        const Outcome outcome = writeRun(items, run, words, &buffer);
        done += run.places.size();
        if (outcome != Outcome::Next) {
            // Never sent: none of them may look written to a host that looks at items.
            for (int later = done; later < items.size(); ++later)
                items[later].item.lastError = NotWrittenText;
            return outcome;
        }
    }
    return Outcome::Next;
}

// Which items may share a command: word items whose frame would be built,
// with their words as the frame carries them in *words, and bits with a
// value and an address that a write of their word takes. Everything else,
// and everything at one word per command, is written alone as before.
WritePlan WriteCycle::planWrites(QList<DataItem> &items, int blockWords, QVector<QByteArray> *words)
{
    WritePlan plan;
    for (int i = 0; i < items.size(); ++i) {
        const PropertyMap &properties = items[i].item.properties;
        const QString address = properties[CycleCall::AddressKey];
        const int code = dataTypeCode(properties[CycleCall::DataTypeKey]);
        const QString value = items[i].values.value(CycleCall::ValueKey);
        HostlinkManager::WordRange range;
        if (blockWords == 1) {
            plan.addAlone(i);
        } else if (code == Bool) {
            QString word = address;
            QByteArray bits("0000");
            const bool valid = isBitValue(value) &&
                               call.protocol.setBit(call.unit, &word, &bits, value.toInt()) == Ok &&
                               call.protocol.readRange(call.unit, word, UInt16, &range) == Ok;
            if (valid)
                plan.addBit(i, range.area, range.first);
            else
                plan.addAlone(i);
        } else {
            QByteArray frame = value.toUtf8();
            const bool valid = call.protocol.mkWriteCmd(call.unit, address, &frame, code) == Ok &&
                               call.protocol.readRange(call.unit, address, code, &range) == Ok;
            if (valid) {
                (*words)[i] = HostlinkManager::writtenWords(frame);
                plan.addWords(i, range.area, range.first, (*words)[i].size() / CommandHandler::wordDigits);
            } else {
                plan.addAlone(i);
            }
        }
    }
    return plan;
}

void WriteCycle::logWriting(DataItem &item)
{
    const ItemInstancePlugin &config = item.item;
    call.log(QStringLiteral("Writing ") % config.name % QStringLiteral(" Memory: ") %
             config.properties[CycleCall::AddressKey] % QStringLiteral(" Value: ") %
             item.values.value(CycleCall::ValueKey) % QStringLiteral(" Data type: ") %
             call.protocol.getDatatype(config.properties[CycleCall::DataTypeKey]));
}

WriteCycle::Outcome WriteCycle::writeRun(QList<DataItem> &items, const WritePlan::Run &run,
                                         const QVector<QByteArray> &words, QByteArray *buffer)
{
    DataItem &first = items[run.places.first()];
    if (run.kind == WritePlan::Kind::Bit ||
        (run.kind == WritePlan::Kind::Alone && dataTypeCode(first.item.properties[CycleCall::DataTypeKey]) == Bool))
        return writeBits(items, run.places, buffer);
    if (run.places.size() == 1) {
        *buffer = first.values.value(CycleCall::ValueKey).toUtf8();
        return writeWord(first, buffer);
    }
    return writeBlock(items, run, words, buffer);
}

// Neighbouring words in one frame. A run the PLC refuses is written again
// item by item, so that the good words land and the bad item gets its own
// error; a run whose answer did not come may have been written, all of it.
WriteCycle::Outcome WriteCycle::writeBlock(QList<DataItem> &items, const WritePlan::Run &run,
                                           const QVector<QByteArray> &words, QByteArray *buffer)
{
    const PropertyMap &properties = items[run.places.first()].item.properties;
    HostlinkManager::WordRange range;
    call.protocol.readRange(call.unit, properties[CycleCall::AddressKey],
                            dataTypeCode(properties[CycleCall::DataTypeKey]), &range);
    range.words = run.words;
    QByteArray data;
    for (int place : run.places)
        data += words.at(place);
    *buffer = call.protocol.mkRangeWriteCmd(call.unit, range, data);

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*buffer, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(items, run.places, sent, Outcome::StopTimeoutReading, true);
    if (endCode == CommandHandler::normalCompletion())
        return Outcome::Next;
    call.logPlcResponse();
    for (int i = 0; i < run.places.size(); ++i) {
        DataItem &item = items[run.places.at(i)];
        *buffer = item.values.value(CycleCall::ValueKey).toUtf8();
        const Outcome outcome = writeWord(item, buffer);
        if (outcome != Outcome::Next) {
            for (int later = i + 1; later < run.places.size(); ++later)
                items[run.places.at(later)].item.lastError = NotWrittenText;
            return outcome;
        }
    }
    return Outcome::Next;
}

// Host Link has no command that writes one bit: a bit is written by reading
// its word and writing the word back with only that bit changed. The other
// bits go back as they were read, so a bit that another master or the PLC's
// program changes between the read and the write is put back as it was.
// Bits that anything else writes must not share a word with bits written here.
WriteCycle::Outcome WriteCycle::writeBits(QList<DataItem> &items, const QVector<int> &places, QByteArray *buffer)
{
    const QVector<int> valid = validBits(items, places);
    if (valid.isEmpty())
        return Outcome::Next;
    // Sent again, the word is read again first: the PLC may have changed it.
    for (int tries = 0;; ++tries) {
        bool retry = false;
        const Outcome outcome = writeBitsOnce(items, valid, tries < call.line.retries(), buffer, &retry);
        if (!retry)
            return outcome;
        call.line.countRetry();
        call.log(QStringLiteral("No fitting answer to the bit's write; reading its word again, retry ") +
                 QString::number(tries + 1) + QStringLiteral(" of ") + QString::number(call.line.retries()));
    }
}

// Anything but an exact 0 or 1 is refused before it can clear a bit.
QVector<int> WriteCycle::validBits(QList<DataItem> &items, const QVector<int> &places)
{
    QVector<int> valid;
    for (int place : places) {
        DataItem &item = items[place];
        if (isBitValue(item.values.value(CycleCall::ValueKey))) {
            valid.append(place);
            continue;
        }
        call.log(QStringLiteral("Invalid value"));
        item.values[CycleCall::ValueKey] = QStringLiteral("0");
        // Marked too: the "0" left in the record must not look written.
        item.item.lastError = call.protocol.errorToString(InvalidBoolean);
    }
    return valid;
}

// One read of the bits' word and one write of it. *retry: the write got no
// fitting answer and may be tried again; nothing is reported then.
WriteCycle::Outcome WriteCycle::writeBitsOnce(QList<DataItem> &items, const QVector<int> &places, bool mayRetry,
                                              QByteArray *buffer, bool *retry)
{
    QByteArray word;
    Outcome outcome = Outcome::Next;
    if (!readBitsWord(items, places, buffer, &word, &outcome))
        return outcome;
    QString wordAddress;
    const QVector<int> changed = setBits(items, places, &word, &wordAddress);
    if (changed.isEmpty())
        return Outcome::Next;
    QString endCode;
    const Exchange sent = writeBitsWord(wordAddress, word, buffer, &endCode);
    *retry = mayRetry && HostlinkLine::worthRetrying(sent, endCode);
    if (*retry)
        return Outcome::Next;
    return reportBitsWrite(items, changed, sent, endCode);
}

// True with the word in *word, as the PLC answered it. Otherwise the items
// say why, nothing is written, and *outcome tells whether the call goes on.
bool WriteCycle::readBitsWord(QList<DataItem> &items, const QVector<int> &places, QByteArray *buffer,
                              QByteArray *word, Outcome *outcome)
{
    const QString address = items[places.first()].item.properties[CycleCall::AddressKey];
    const int result = call.protocol.mkReadCmd(call.unit, call.protocol.intAddfromBitAdd(address), buffer, UInt16);
    if (result != Ok) {
        for (int place : places)
            call.refuse(items[place].item, result);
        *outcome = Outcome::Next;
        return false;
    }

    QString endCode;
    const Exchange wordRead = call.line.exchange(*buffer, "Sending write command:", word, &endCode);
    if (!HostlinkLine::answered(wordRead)) {
        *outcome = stopWritingAll(items, places, wordRead, Outcome::StopTimeout, false);
        return false;
    }
    if (endCode == CommandHandler::normalCompletion())
        return true;
    // Marked on the items too: a bit that was never written must not look written.
    const QString text = call.protocol.errorToString(endCode);
    for (int place : places) {
        ItemInstancePlugin &config = items[place].item;
        call.log(QStringLiteral("Error writing ") + config.properties[CycleCall::AddressKey] +
                 QStringLiteral(" Response: ") + text);
        config.lastError = text;
    }
    *outcome = Outcome::Next;
    return false;
}

// Each item's bit set in *word as its value says; the items whose bit could
// not be set say why, and are left out of the places returned. *wordAddress:
// the word's address as the write of it names it.
QVector<int> WriteCycle::setBits(QList<DataItem> &items, const QVector<int> &places, QByteArray *word,
                                 QString *wordAddress)
{
    QVector<int> changed;
    for (int place : places) {
        DataItem &item = items[place];
        QString at = item.item.properties[CycleCall::AddressKey];
        const int set = call.protocol.setBit(call.unit, &at, word, item.values.value(CycleCall::ValueKey).toInt());
        if (set != Ok) {
            call.refuse(item.item, set);
            continue;
        }
        changed.append(place);
        *wordAddress = at;
    }
    return changed;
}

// Sent once: a retry reads the word again first.
WriteCycle::Exchange WriteCycle::writeBitsWord(const QString &wordAddress, const QByteArray &word,
                                               QByteArray *buffer, QString *endCode)
{
    HostlinkManager::WordRange range;
    range.start = wordAddress;
    range.words = 1;
    *buffer = call.protocol.mkRangeWriteCmd(call.unit, range, word);
    QByteArray answer;
    return call.line.exchange(*buffer, "Sending write command:", &answer, endCode, HostlinkLine::Tries::Once);
}

WriteCycle::Outcome WriteCycle::reportBitsWrite(QList<DataItem> &items, const QVector<int> &changed, Exchange sent,
                                                const QString &endCode)
{
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(items, changed, sent, Outcome::StopTimeoutReading, true);
    if (endCode != CommandHandler::normalCompletion()) {
        for (int place : changed) {
            ItemInstancePlugin &config = items[place].item;
            call.reportPlcRefusal("Error writing ", config.properties[CycleCall::AddressKey], endCode, config);
        }
    }
    return Outcome::Next;
}

WriteCycle::Outcome WriteCycle::writeWord(DataItem &item, QByteArray *buffer)
{
    ItemInstancePlugin &config = item.item;
    const QString address = config.properties[CycleCall::AddressKey];
    const int result =
        call.protocol.mkWriteCmd(call.unit, address, buffer, dataTypeCode(config.properties[CycleCall::DataTypeKey]));
    if (result != Ok) {
        call.refuse(config, result);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*buffer, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWriting(sent, Outcome::StopTimeoutReading, config, true);
    // A refused write must not look like a written value to the user.
    if (endCode != CommandHandler::normalCompletion())
        call.reportPlcRefusal("Error writing ", address, endCode, config);
    return Outcome::Next;
}

// A write that ends the call says on its item whether its frame went out:
// one that did may have been written without the answer to say so. A line
// that could not be brought in step sent nothing, and neither did a bit
// whose word did not come; both end the call as a time-out of the word
// read does.
WriteCycle::Outcome WriteCycle::stopWriting(Exchange failed, Outcome stop, ItemInstancePlugin &item, bool writeSent)
{
    call.stopAfter(failed, stop, item);
    if (failed == Exchange::NotSent)
        return stop;
    if (failed == Exchange::OutOfStep || !writeSent) {
        item.lastError = NotWrittenText;
        return Outcome::StopTimeout;
    }
    item.lastError = WriteNotConfirmedText;
    return stop;
}

// The items of a run that ended the call say the same: the log has the
// time-out once.
WriteCycle::Outcome WriteCycle::stopWritingAll(QList<DataItem> &items, const QVector<int> &places, Exchange failed,
                                               Outcome stop, bool writeSent)
{
    ItemInstancePlugin &first = items[places.first()].item;
    const Outcome outcome = stopWriting(failed, stop, first, writeSent);
    for (int i = 1; i < places.size(); ++i)
        items[places.at(i)].item.lastError = first.lastError;
    return outcome;
}
