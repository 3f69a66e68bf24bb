#include "plugin/writecycle.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"

#include <QStringBuilder>

namespace {

// What the items of a write call that ended early say.
const QString WriteNotConfirmedText = FailureCause::unconfirmedWriteText();
const QString NotWrittenText = QStringLiteral("Not written: the call ended at a time-out");

} // namespace

WriteCycle::WriteCycle(CycleCall &call) : call(call)
{
}

// The items are written run by run, in list order; a run that ends the
// call leaves every item after it unwritten.
WriteCycle::Outcome WriteCycle::writeItems(LogList &list)
{
    const int blockWords =
        WritePlan::blockWords(list.device.properties[DeviceSettings::key(DeviceSettings::WriteBlockWords)]);
    records = &list.items;
    items = CallItem::forWrite(call.protocol, call.unit, list.items,
                               DeviceSettings::valueOrder(list.device.properties));
    int done = 0;
    for (const WritePlan::Run &run : planWrites(blockWords).runs(blockWords)) {
        for (int place : run.places)
            logWriting(place);
        const Outcome outcome = writeRun(run);
        done += run.places.size();
        if (outcome != Outcome::Next) {
            // Never sent: none of them may look written to a host that looks at items.
            for (int later = done; later < items.size(); ++later)
                record(later).lastError = NotWrittenText;
            return outcome;
        }
    }
    return Outcome::Next;
}

ItemInstancePlugin &WriteCycle::record(int place)
{
    return (*records)[place].item;
}

// Which items may share a command: word items whose frame would be built,
// and bits with a value and an address that a write of their word takes.
// Everything else, and everything at one word per command, is written
// alone as before.
WritePlan WriteCycle::planWrites(int blockWords) const
{
    WritePlan plan;
    for (int place = 0; place < items.size(); ++place) {
        const CallItem &item = items.at(place);
        if (blockWords == 1 || item.typed != Ok)
            plan.addAlone(place);
        else if (item.dataType == Bool)
            plan.addBit(place, item.plc);
        else
            plan.addWords(place, item.plc);
    }
    return plan;
}

void WriteCycle::logWriting(int place)
{
    const CallItem &item = items.at(place);
    call.log(QStringLiteral("Writing ") % record(place).name % QStringLiteral(" Memory: ") % item.address %
             QStringLiteral(" Value: ") % item.value % QStringLiteral(" Data type: ") % item.typeText);
}

WriteCycle::Outcome WriteCycle::writeRun(const WritePlan::Run &run)
{
    if (run.kind == WritePlan::Kind::Bit ||
        (run.kind == WritePlan::Kind::Alone && items.at(run.places.first()).dataType == Bool))
        return writeBits(run.places);
    if (run.places.size() == 1)
        return writeWord(run.places.first());
    return writeBlock(run);
}

// Neighbouring words in one frame. A run the PLC refuses is written again
// item by item, so that the good words land and the bad item gets its own
// error; a run whose answer did not come may have been written, all of it.
WriteCycle::Outcome WriteCycle::writeBlock(const WritePlan::Run &run)
{
    QByteArray words;
    for (int place : run.places)
        words += items.at(place).plc.encoded;
    const QByteArray command = call.protocol.writeCommand(call.unit, items.at(run.places.first()).plc, words);

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(command, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(run.places, sent, Outcome::StopTimeoutReading, true);
    if (endCode == CommandHandler::normalCompletion())
        return Outcome::Next;
    call.logPlcResponse();
    return writeEachOf(run.places);
}

WriteCycle::Outcome WriteCycle::writeEachOf(const QVector<int> &places)
{
    for (int i = 0; i < places.size(); ++i) {
        const Outcome outcome = writeWord(places.at(i));
        if (outcome != Outcome::Next) {
            for (int later = i + 1; later < places.size(); ++later)
                record(places.at(later)).lastError = NotWrittenText;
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
WriteCycle::Outcome WriteCycle::writeBits(const QVector<int> &places)
{
    const QVector<int> valid = validBits(places);
    if (valid.isEmpty())
        return Outcome::Next;
    // Sent again, the word is read again first: the PLC may have changed it.
    for (int tries = 0;; ++tries) {
        bool retry = false;
        const Outcome outcome = writeBitsOnce(valid, tries < call.line.retries(), &retry);
        if (!retry)
            return outcome;
        call.line.countRetry();
        call.log(QStringLiteral("No fitting answer to the bit's write; reading its word again, retry ") +
                 QString::number(tries + 1) + QStringLiteral(" of ") + QString::number(call.line.retries()));
    }
}

// Anything but an exact 0 or 1 is refused before it can clear a bit.
QVector<int> WriteCycle::validBits(const QVector<int> &places)
{
    QVector<int> valid;
    for (int place : places) {
        if (items.at(place).typed != InvalidBoolean) {
            valid.append(place);
            continue;
        }
        call.log(QStringLiteral("Invalid value"));
        (*records)[place].values[CycleCall::ValueKey] = QStringLiteral("0");
        // Marked too: the "0" left in the record must not look written.
        record(place).lastError = call.protocol.errorToString(InvalidBoolean);
    }
    return valid;
}

// One read of the bits' word and one write of it. *retry: the write got no
// fitting answer and may be tried again; nothing is reported then.
WriteCycle::Outcome WriteCycle::writeBitsOnce(const QVector<int> &places, bool mayRetry, bool *retry)
{
    // Bits that give every bit of the word a value keep nothing of what the
    // word holds: the word is written without reading it.
    QByteArray word = QByteArrayLiteral("0000");
    Outcome outcome = Outcome::Next;
    if (!setsWholeWord(places) && !readBitsWord(places, &word, &outcome))
        return outcome;
    const QVector<int> changed = setBits(places, &word);
    if (changed.isEmpty())
        return Outcome::Next;
    QString endCode;
    const Exchange sent = writeBitsWord(items.at(changed.last()).plc, word, &endCode);
    *retry = mayRetry && call.line.mayTryAgain(sent, endCode);
    if (*retry)
        return Outcome::Next;
    return reportBitsWrite(changed, sent, endCode);
}

bool WriteCycle::setsWholeWord(const QVector<int> &places) const
{
    quint32 given = 0;
    for (int place : places) {
        const CallItem &item = items.at(place);
        if (item.typed != Ok)
            return false;
        given |= 1u << item.plc.bit;
    }
    return given == 0xFFFFu;
}

// True with the word in *word, as the PLC answered it. Otherwise the items
// say why, nothing is written, and *outcome tells whether the call goes on.
bool WriteCycle::readBitsWord(const QVector<int> &places, QByteArray *word, Outcome *outcome)
{
    const CallItem &first = items.at(places.first());
    if (first.typed != Ok) {
        for (int place : places)
            call.refuse(record(place), first);
        *outcome = Outcome::Next;
        return false;
    }

    PlcItem wordOfBits = first.plc;
    wordOfBits.words = 1;
    QString endCode;
    const Exchange wordRead = call.line.exchange(call.protocol.readCommand(call.unit, wordOfBits),
                                                 "Sending write command:", word, &endCode);
    if (!HostlinkLine::answered(wordRead)) {
        *outcome = stopWritingAll(places, wordRead, Outcome::StopTimeout, false);
        return false;
    }
    if (endCode == CommandHandler::normalCompletion())
        return true;
    // Marked on the items too: a bit that was never written must not look written.
    const QString text = call.protocol.errorToString(endCode);
    for (int place : places) {
        call.log(QStringLiteral("Error writing ") + items.at(place).address + QStringLiteral(" Response: ") + text);
        record(place).lastError = text;
    }
    *outcome = Outcome::Next;
    return false;
}

// Each item's bit set in *word as its value says; the items whose bit could
// not be set say why, and are left out of the places returned.
QVector<int> WriteCycle::setBits(const QVector<int> &places, QByteArray *word)
{
    QVector<int> changed;
    for (int place : places) {
        const CallItem &item = items.at(place);
        const int set = item.typed == Ok ? HostlinkManager::setBitOf(item.plc, item.value.toInt(), word) : item.typed;
        if (set != Ok) {
            call.refuse(record(place), set);
            continue;
        }
        changed.append(place);
    }
    return changed;
}

// Sent once: a retry reads the word again first.
WriteCycle::Exchange WriteCycle::writeBitsWord(const PlcItem &bit, const QByteArray &word, QString *endCode)
{
    QByteArray answer;
    return call.line.exchange(call.protocol.writeCommand(call.unit, bit, word), "Sending write command:", &answer,
                              endCode, HostlinkLine::Tries::Once);
}

WriteCycle::Outcome WriteCycle::reportBitsWrite(const QVector<int> &changed, Exchange sent, const QString &endCode)
{
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(changed, sent, Outcome::StopTimeoutReading, true);
    if (endCode != CommandHandler::normalCompletion()) {
        for (int place : changed)
            call.reportPlcRefusal("Error writing ", items.at(place).address, endCode, record(place));
    }
    return Outcome::Next;
}

WriteCycle::Outcome WriteCycle::writeWord(int place)
{
    const CallItem &item = items.at(place);
    ItemInstancePlugin &config = record(place);
    if (item.typed != Ok) {
        call.refuse(config, item);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(call.protocol.writeCommand(call.unit, item.plc, item.plc.encoded),
                                             "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWriting(sent, Outcome::StopTimeoutReading, config, true);
    // A refused write must not look like a written value to the user.
    if (endCode != CommandHandler::normalCompletion())
        call.reportPlcRefusal("Error writing ", item.address, endCode, config);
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
WriteCycle::Outcome WriteCycle::stopWritingAll(const QVector<int> &places, Exchange failed, Outcome stop,
                                               bool writeSent)
{
    ItemInstancePlugin &first = record(places.first());
    const Outcome outcome = stopWriting(failed, stop, first, writeSent);
    for (int i = 1; i < places.size(); ++i)
        record(places.at(i)).lastError = first.lastError;
    return outcome;
}
