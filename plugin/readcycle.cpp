#include "plugin/readcycle.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"

#include <QStringBuilder>

ReadCycle::ReadCycle(CycleCall &call) : call(call), states(call)
{
}

ReadCycle::Outcome ReadCycle::readItems(LogList &list)
{
    const int blockWords =
        ReadPlan::blockWords(list.device.properties[DeviceSettings::key(DeviceSettings::ReadBlockWords)]);
    records = &list.items;
    order = DeviceSettings::valueOrder(list.device.properties);
    items = CallItem::forRead(call.protocol, call.unit, list.items);
    return blockWords == 1 ? readEach() : readInSpans(blockWords);
}

ReadCycle::Outcome ReadCycle::readEach()
{
    for (int place = 0; place < items.size(); ++place) {
        if (readItem(place) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

// Items that cannot share a read (not read at all, refused, or no memory
// words) are served first, each as it would be alone; the rest by the
// spans of the plan, in its order.
ReadCycle::Outcome ReadCycle::readInSpans(int blockWords)
{
    ReadPlan plan;
    for (int place = 0; place < items.size(); ++place) {
        const CallItem &item = items.at(place);
        if (item.dataType != NotRead && item.typed == Ok && item.plc.kind == ItemKind::Words) {
            plan.add(place, item.plc);
            continue;
        }
        if (readItem(place) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    // A unit found to refuse longer reads is asked for one frame at a time.
    const int limit = call.line.refusesLongReads() ? qMin(blockWords, int(HostlinkManager::FirstFrameWords))
                                                   : blockWords;
    for (const ReadPlan::Span &span : plan.spans(limit, newReadChars())) {
        if (readSpan(span) != Outcome::Next)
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
ReadCycle::Outcome ReadCycle::readSpan(const ReadPlan::Span &span, bool *refused)
{
    const QByteArray command = call.protocol.readCommand(call.unit, span.range);
    QByteArray answer;
    QString endCode;
    const bool inFrames = span.range.words > HostlinkManager::FirstFrameWords;
    const Exchange sent =
        inFrames ? call.line.exchangeFrames(command, span.range.words, "Sending read command:", &answer, &endCode)
                 : call.line.exchange(command, "Sending read command:", &answer, &endCode);
    // All of it in one frame: read again as a unit that refuses longer reads is.
    if (sent == Exchange::Unfit)
        return readInFrameSpans(span, true);
    if (!HostlinkLine::answered(sent)) {
        // A frame not sent marks every item it was for; a time-out is logged once.
        const int marked = sent == Exchange::NotSent ? span.parts.size() : 1;
        for (int i = 0; i < marked; ++i)
            call.stopAfter(sent, Outcome::StopTimeout, (*records)[span.parts.at(i).place].item);
        return Outcome::StopTimeout;
    }
    if (endCode == CommandHandler::normalCompletion()) {
        storeSpanValues(span, answer);
        return Outcome::Next;
    }
    call.logPlcResponse();
    if (refused)
        *refused = true;
    if (inFrames)
        return readInFrameSpans(span, sent == Exchange::Answered && endCode != CommandHandler::fcsError());
    if (isItemsOwnRead(span, command) && endCode != CommandHandler::fcsError()) {
        // Read again by itself, the item would go out as the very command
        // the PLC just refused: its refusal is the item's. A command the PLC
        // got damaged (FCS error) is worth sending again.
        const int place = span.parts.first().place;
        logReading(place);
        call.reportPlcRefusal("Error reading ", items.at(place).address, endCode, (*records)[place].item);
        return Outcome::Next;
    }
    return readSpanItemByItem(span);
}

bool ReadCycle::isItemsOwnRead(const ReadPlan::Span &span, const QByteArray &command) const
{
    return span.parts.size() == 1 &&
           call.protocol.readCommand(call.unit, items.at(span.parts.first().place).plc) == command;
}

ReadCycle::Outcome ReadCycle::readSpanItemByItem(const ReadPlan::Span &span)
{
    for (const ReadPlan::Part &part : span.parts) {
        if (readItem(part.place) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

void ReadCycle::storeSpanValues(const ReadPlan::Span &span, const QByteArray &answer)
{
    for (const ReadPlan::Part &part : span.parts) {
        logReading(part.place);
        (*records)[part.place].values[CycleCall::ValueKey] =
            call.protocol.valueOf(items.at(part.place).plc, answer, part.offset, order);
    }
}

// A longer read that did not come right is read again in reads of one
// frame each. When the PLC refused it with an end code and takes all of
// those, it refuses longer reads, and the unit is asked for no more from
// then on.
ReadCycle::Outcome ReadCycle::readInFrameSpans(const ReadPlan::Span &span, bool refusedByPlc)
{
    ReadPlan plan;
    for (const ReadPlan::Part &part : span.parts)
        plan.add(part.place, items.at(part.place).plc);
    bool shorterRefused = false;
    for (const ReadPlan::Span &shorter : plan.spans(HostlinkManager::FirstFrameWords, newReadChars())) {
        if (readSpan(shorter, &shorterRefused) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    if (refusedByPlc && !shorterRefused) {
        call.log(QStringLiteral("Unit ") + QString::number(call.unit) +
                 QStringLiteral(" refuses reads of more than 30 words; it is asked for 30 at most"));
        call.line.refuseLongReads();
    }
    return Outcome::Next;
}

void ReadCycle::logReading(int place)
{
    const CallItem &item = items.at(place);
    // Joined with % (QStringBuilder): the lines of every item in one allocation each.
    call.log(QStringLiteral("Reading ") % (*records)[place].item.name % QStringLiteral(" Memory: ") % item.address %
             QStringLiteral(" Data type: ") % item.typeText);
}

ReadCycle::Outcome ReadCycle::readItem(int place)
{
    const CallItem &item = items.at(place);
    ItemInstancePlugin &config = (*records)[place].item;
    logReading(place);
    if (item.dataType == NotRead)
        return Outcome::Next;
    if (item.typed != Ok) {
        call.refuse(config, item);
        return Outcome::Next;
    }
    if (item.plc.kind != ItemKind::Words)
        return states.read(item, (*records)[place]);

    QByteArray answer;
    QString endCode;
    const Exchange sent =
        call.line.exchange(call.protocol.readCommand(call.unit, item.plc), "Sending read command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return call.stopAfter(sent, Outcome::StopTimeout, config);
    if (endCode != CommandHandler::normalCompletion()) {
        call.reportPlcRefusal("Error reading ", item.address, endCode, config);
        return Outcome::Next;
    }
    (*records)[place].values[CycleCall::ValueKey] = call.protocol.valueOf(item.plc, answer, 0, order);
    return Outcome::Next;
}
