#include "plugin/readcycle.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"

#include <QStringBuilder>

ReadCycle::ReadCycle(CycleCall &call) : call(call)
{
}

ReadCycle::Outcome ReadCycle::readItems(LogList &list)
{
    const int blockWords =
        ReadPlan::blockWords(list.device.properties[DeviceSettings::key(DeviceSettings::ReadBlockWords)]);
    return blockWords == 1 ? readEach(list.items) : readInSpans(list.items, blockWords);
}

ReadCycle::Outcome ReadCycle::readEach(QList<DataItem> &items)
{
    QByteArray command;
    for (int i = 0; i < items.size(); ++i) {
        if (readItem(items[i], &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

// Items that cannot share a read (not read at all, or refused) are served
// first, each as it would be alone; the rest by the spans of the plan, in
// its order.
ReadCycle::Outcome ReadCycle::readInSpans(QList<DataItem> &items, int blockWords)
{
    ReadPlan plan;
    QByteArray command;
    for (int i = 0; i < items.size(); ++i) {
        const PropertyMap &properties = items[i].item.properties;
        const int code = dataTypeCode(properties[CycleCall::DataTypeKey]);
        HostlinkManager::WordRange range;
        if (code != NotRead &&
            call.protocol.readRange(call.unit, properties[CycleCall::AddressKey], code, &range) == Ok) {
            plan.add(i, range);
            continue;
        }
        if (readItem(items[i], &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    // A unit found to refuse longer reads is asked for one frame at a time.
    const int limit = call.line.refusesLongReads() ? qMin(blockWords, int(HostlinkManager::FirstFrameWords))
                                                   : blockWords;
    for (const ReadPlan::Span &span : plan.spans(limit, newReadChars())) {
        if (readSpan(items, span, &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

// What a new read costs beside its words, in characters' time: its
// command and answer frame, and the delays every command waits out.
int ReadCycle::newReadChars() const
{
    const qint64 delayMs = qint64(call.sendDelayMs) + call.rtsDelaysMs;
    return ReadPlan::NewReadChars + int(delayMs * 1000000 / qMax<qint64>(1, call.transport.charTimeNs()));
}

// A span the PLC refuses is read again item by item, so that one bad word
// (a word the unit does not have, say) costs only its own item its value, and each
// item gets its own error text.
ReadCycle::Outcome ReadCycle::readSpan(QList<DataItem> &items, const ReadPlan::Span &span, QByteArray *command,
                                       bool *refused)
{
    *command = call.protocol.mkRangeReadCmd(call.unit, span.range);
    QByteArray answer;
    QString endCode;
    const bool inFrames = span.range.words > HostlinkManager::FirstFrameWords;
    const Exchange sent =
        inFrames ? call.line.exchangeFrames(*command, span.range.words, "Sending read command:", &answer, &endCode)
                 : call.line.exchange(*command, "Sending read command:", &answer, &endCode);
    // All of it in one frame: read again as a unit that refuses longer reads is.
    if (sent == Exchange::Unfit)
        return readInFrameSpans(items, span, true, command);
    if (!HostlinkLine::answered(sent)) {
        // A frame not sent marks every item it was for; a time-out is logged once.
        const int marked = sent == Exchange::NotSent ? span.parts.size() : 1;
        for (int i = 0; i < marked; ++i)
            call.stopAfter(sent, Outcome::StopTimeout, items[span.parts.at(i).place].item);
        return Outcome::StopTimeout;
    }
    if (endCode != CommandHandler::normalCompletion()) {
        call.logPlcResponse();
        if (refused)
            *refused = true;
        if (inFrames)
            return readInFrameSpans(items, span,
                                    sent == Exchange::Answered && endCode != CommandHandler::fcsError(), command);
        for (const ReadPlan::Part &part : span.parts) {
            if (readItem(items[part.place], command) != Outcome::Next)
                return Outcome::StopTimeout;
        }
        return Outcome::Next;
    }
    for (const ReadPlan::Part &part : span.parts) {
        DataItem &item = items[part.place];
        logReading(item.item);
        const PropertyMap &properties = item.item.properties;
        item.values[CycleCall::ValueKey] = call.protocol.formatResponseAt(
            answer, part.offset, properties[CycleCall::DataTypeKey], properties[CycleCall::AddressKey]);
    }
    return Outcome::Next;
}

// A longer read that did not come right is read again in reads of one
// frame each. When the PLC refused it with an end code and takes all of
// those, it refuses longer reads, and the unit is asked for no more from
// then on.
ReadCycle::Outcome ReadCycle::readInFrameSpans(QList<DataItem> &items, const ReadPlan::Span &span,
                                               bool refusedByPlc, QByteArray *command)
{
    ReadPlan plan;
    for (const ReadPlan::Part &part : span.parts) {
        const PropertyMap &properties = items[part.place].item.properties;
        HostlinkManager::WordRange range;
        call.protocol.readRange(call.unit, properties[CycleCall::AddressKey],
                                dataTypeCode(properties[CycleCall::DataTypeKey]), &range);
        plan.add(part.place, range);
    }
    bool shorterRefused = false;
    for (const ReadPlan::Span &shorter : plan.spans(HostlinkManager::FirstFrameWords, newReadChars())) {
        if (readSpan(items, shorter, command, &shorterRefused) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    if (refusedByPlc && !shorterRefused) {
        call.log(QStringLiteral("Unit ") + QString::number(call.unit) +
                 QStringLiteral(" refuses reads of more than 30 words; it is asked for 30 at most"));
        call.line.refuseLongReads();
    }
    return Outcome::Next;
}

void ReadCycle::logReading(const ItemInstancePlugin &config)
{
    // Joined with % (QStringBuilder): the lines of every item in one allocation each.
    call.log(QStringLiteral("Reading ") % config.name % QStringLiteral(" Memory: ") %
             config.properties[CycleCall::AddressKey] % QStringLiteral(" Data type: ") %
             call.protocol.getDatatype(config.properties[CycleCall::DataTypeKey]));
}

ReadCycle::Outcome ReadCycle::readItem(DataItem &item, QByteArray *command)
{
    command->clear();
    ItemInstancePlugin &config = item.item;
    const QString dataType = config.properties[CycleCall::DataTypeKey];
    const QString address = config.properties[CycleCall::AddressKey];
    logReading(config);
    const int code = dataTypeCode(dataType);
    if (code == NotRead)
        return Outcome::Next;

    const int result = call.protocol.mkReadCmd(call.unit, address, command, code);
    if (result != Ok) {
        call.refuse(config, result);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*command, "Sending read command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return call.stopAfter(sent, Outcome::StopTimeout, config);
    if (endCode != CommandHandler::normalCompletion()) {
        call.reportPlcRefusal("Error reading ", address, endCode, config);
        return Outcome::Next;
    }
    item.values[CycleCall::ValueKey] = call.protocol.formatResponse(answer, dataType, address);
    return Outcome::Next;
}
