#include "plugin/hostlink.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"
#include "plugin/readplan.h"
#include "plugin/transportfactory.h"
#include "plugin/writeplan.h"

#include <QStringBuilder>

namespace {

const QString AddressKey = QStringLiteral("address");
const QString DataTypeKey = QStringLiteral("data_type");
const QString ValueKey = QStringLiteral("value");
// The catalogue's end code for a command that never reached the PLC.
const char NotSentEndCode[] = "ZZ";
const QString SkippedItemText = QStringLiteral("Not written: unit skipped");
// What the items of a write call that ended early say.
const QString WriteNotConfirmedText = QStringLiteral("Timeout: write not confirmed");
const QString NotWrittenText = QStringLiteral("Not written: the call ended at a time-out");

// An empty unit is unit 0; any other text must be plain digits. Anything
// else gives -1, which every command refuses as an invalid address, so
// that no item is read from or written to a unit the user did not name.
int unitOf(const QString &slaveId)
{
    return slaveId.isEmpty() ? 0 : plainDecimal(slaveId);
}

// A device's setting as the driver reads it. A missing one is added to the
// record as empty, as the host's records have always come back.
int setting(PropertyMap &properties, DeviceSettings::Id id)
{
    return DeviceSettings::number(id, properties[DeviceSettings::key(id)]);
}

QString settingText(PropertyMap &properties, DeviceSettings::Id id)
{
    return properties[DeviceSettings::key(id)];
}

// RS-485 mode and the kernel's RTS delays around a frame in it.
struct RtsDelays {
    bool rs485;
    int beforeMs;
    int afterMs;
};

RtsDelays rtsDelays(PropertyMap &properties)
{
    return {setting(properties, DeviceSettings::Rs485) == 1, setting(properties, DeviceSettings::RtsBeforeSend),
            setting(properties, DeviceSettings::RtsAfterSend)};
}

// The device's line as its properties give it, read from a copy, so that a
// key the device lacks is added to no record of the host's.
Transport::Settings transportSettings(PropertyMap properties)
{
    return DeviceSettings::transportSettings(properties);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

DatabaseColumnStructure::DataType columnType(DeviceSettings::ColumnType type)
{
    switch (type) {
    case DeviceSettings::ColumnType::Text:
        return DatabaseColumnStructure::Text;
    case DeviceSettings::ColumnType::Character:
        return DatabaseColumnStructure::Character;
    case DeviceSettings::ColumnType::Integer:
        break;
    }
    return DatabaseColumnStructure::Integer;
}

DatabaseColumnStructure settingColumn(const DeviceSettings::Row &row)
{
    const DeviceSettings::Column &column = row.column;
    DatabaseColumnStructure result(QString::fromLatin1(row.key), columnType(column.type), column.width,
                                   QString::fromLatin1(column.defaultValue), QString::fromLatin1(column.description));
    for (const DeviceSettings::Choice &choice : column.choices)
        result.insertSelectionValues(QString::fromLatin1(choice.label), QString::fromLatin1(choice.value));
    return result;
}

// The data types offered to users, in the order they are offered.
const DataTypes OfferedTypes[] = {Bool, Int16, Int32, Int64, Word, DoubleWord, QuadWord,
                                  Bcd16, Bcd32, Bcd64, Real, LongReal};

DatabaseColumnStructure dataTypeColumn()
{
    DatabaseColumnStructure result(DataTypeKey, DatabaseColumnStructure::Integer, 3, QString(), QString());
    for (DataTypes type : OfferedTypes)
        result.insertSelectionValues(QString::fromLatin1(dataTypeInfo(type).label), QString::number(type));
    return result;
}

} // namespace

Hostlink::Hostlink() = default;

Hostlink::~Hostlink() = default;

int Hostlink::init()
{
    const QList<DatabaseColumnStructure> pluginColumns;
    QList<DatabaseColumnStructure> itemColumns =
        PluginInterface::createTableStructure(AddressKey, DatabaseColumnStructure::Text, 0);
    itemColumns.append(dataTypeColumn());

    QList<DatabaseColumnStructure> deviceColumns;
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        DatabaseColumnStructure column = settingColumn(row);
        // The host offers the machine's serial ports.
        if (row.id == DeviceSettings::Port)
            pluginInterface.addPeripheralsToStructure(true, &column);
        deviceColumns.append(column);
    }

    pluginInterface.initPlugin(QStringLiteral("OmronHostlink"), 3, pluginColumns, itemColumns, deviceColumns,
                               QList<DatabaseColumnStructure>(), false, false, true, 180);
    return 1;
}

PosixSerial Hostlink::makeSerialConnection(LogList list)
{
    DeviceInstancePlugin device = list.device;
    const Transport::Settings settings = transportSettings(device.properties);

    QString line = QStringLiteral(" Attempting serial connectionUSER SETTINGS: port: ") + settings.port +
                   QStringLiteral(" baudrate: ") + QString::number(settings.baudrate) + QStringLiteral(" parity: ");
    if (settings.parity != '\0')
        line += QChar::fromLatin1(settings.parity);
    line += QStringLiteral(" dataBits: ") + QString::number(settings.dataBits) + QStringLiteral(" stopBits: ") +
            QString::number(settings.stopBits);
    writeLogDebug(line);

    // A line that cannot turn the bus round is not used at all.
    PosixSerial serial(settings);
    writeLogDebug(QStringLiteral("Serial made"));
    return serial;
}

int Hostlink::readData(LogList *list)
{
    return serveCall(list, Direction::Read);
}

int Hostlink::writeData(LogList *list)
{
    return serveCall(list, Direction::Write);
}

Hostlink::Call::Call(Hostlink &plugin, Transport &transport, const HostlinkManager &manager,
                     LineRegistry::PortState &port, const HostlinkLine::Settings &settings)
    : transport(transport), protocol(manager),
      line(transport, protocol, port, settings,
           {[&plugin](const QString &text) { plugin.writeLogDebug(text); },
            [&plugin](const QString &text) { plugin.writeLogWarning(text); }}),
      unit(settings.unit), timeoutMs(settings.timeoutMs), sendDelayMs(settings.sendDelayMs)
{
}

// One read or write call: the line locked and opened, the items served,
// and every way out through endCall. What the call learnt of the line is
// given back before the line is let go, so that the next caller finds it.
int Hostlink::serveCall(LogList *list, Direction direction)
{
    if (!list)
        return 0;
    const bool reading = direction == Direction::Read;
    DeviceInstancePlugin &device = list->device;
    const QString port = settingText(device.properties, DeviceSettings::Port);

    writeLogDebug(QStringLiteral("Locking peripheral ") + port);
    pluginInterface.lockPeripheral(port, -1);
    // A serial line comes from makeSerialConnection, and a read call logs
    // what became of it.
    const std::unique_ptr<Transport> transport =
        TransportFactory::open(transportSettings(device.properties), [&]() {
            PosixSerial serial = makeSerialConnection(*list);
            if (reading)
                writeLogDebug(QStringLiteral("Read: Serial connected:") + boolText(serial.isConnected()) +
                              QStringLiteral("Serial error :") + serial.errorText +
                              QStringLiteral("Serial timeout: ") + boolText(serial.timedOut));
            return serial;
        });
    LineRegistry::PortId portId;
    if (!transport->isConnected() || !transport->identity(&portId.device, &portId.bornNs)) {
        if (!reading)
            writeLogDebug(transport->failureText());
        writeLogDebug(QStringLiteral("Unlocking peripheral ") + port);
        return endCall(port, device, QStringLiteral("Error initializing serial port"), 0);
    }

    writeLogDebug((reading ? QStringLiteral("Reading from ") : QStringLiteral("Writing to ")) + device.name +
                  QStringLiteral(" Slave ID: ") + device.slaveId);
    LineRegistry::PortState portState = lines.take(portId);
    portState.name = transport->portText();
    Call call(*this, *transport, manager, portState,
              DeviceSettings::lineSettings(device.properties, unitOf(device.slaveId)));
    const RtsDelays rts = rtsDelays(device.properties);
    if (rts.rs485)
        call.rtsDelaysMs = rts.beforeMs + rts.afterMs;
    QString skipped;
    if (call.line.skipped(&skipped)) {
        const int result = skipCall(call, *list, direction, skipped);
        lines.give(portId, portState);
        pluginInterface.unlockPeripheral(port);
        return result;
    }
    const Outcome outcome = reading ? readItems(call, *list) : writeItems(call, *list);
    // A word read that failed leaves the bit unwritten; a write that timed
    // out may have arrived, so the call still counts as served.
    QString error;
    int result = 1;
    if (outcome == Outcome::StopTimeout) {
        error = call.line.failureCause(false).deviceText(QStringLiteral("Timeout"));
        result = 0;
    } else if (outcome == Outcome::StopTimeoutReading) {
        error = call.line.failureCause(true).deviceText(QStringLiteral("Timeout reading"));
    }
    if (!error.isEmpty())
        device.setLastError(error);
    call.line.release(outcome != Outcome::Next);
    lines.give(portId, portState);
    pluginInterface.unlockPeripheral(port);
    return result;
}

// A unit that has not answered for a while is not asked: the call sends
// nothing, and a write's items say they were not written.
int Hostlink::skipCall(Call &call, LogList &list, Direction direction, const QString &why)
{
    writeLogDebug(why);
    list.device.setLastError(why);
    if (direction == Direction::Write) {
        for (DataItem &item : list.items)
            item.item.lastError = SkippedItemText;
    }
    call.line.release(false);
    return 0;
}

Hostlink::Outcome Hostlink::readItems(Call &call, LogList &list)
{
    const int blockWords = ReadPlan::blockWords(settingText(list.device.properties, DeviceSettings::ReadBlockWords));
    return blockWords == 1 ? readEach(call, list.items) : readInSpans(call, list.items, blockWords);
}

Hostlink::Outcome Hostlink::readEach(Call &call, QList<DataItem> &items)
{
    QByteArray command;
    for (int i = 0; i < items.size(); ++i) {
        if (readItem(call, items[i], &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

// Items that cannot share a read (not read at all, or refused) are served
// first, each as it would be alone; the rest by the spans of the plan, in
// its order.
Hostlink::Outcome Hostlink::readInSpans(Call &call, QList<DataItem> &items, int blockWords)
{
    ReadPlan plan;
    QByteArray command;
    for (int i = 0; i < items.size(); ++i) {
        const PropertyMap &properties = items[i].item.properties;
        const int code = dataTypeCode(properties[DataTypeKey]);
        HostlinkManager::WordRange range;
        if (code != NotRead && call.protocol.readRange(call.unit, properties[AddressKey], code, &range) == Ok) {
            plan.add(i, range);
            continue;
        }
        if (readItem(call, items[i], &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    // A unit found to refuse longer reads is asked for one frame at a time.
    const int limit = call.line.refusesLongReads() ? qMin(blockWords, int(HostlinkManager::FirstFrameWords))
                                                   : blockWords;
    for (const ReadPlan::Span &span : plan.spans(limit, newReadChars(call))) {
        if (readSpan(call, items, span, &command) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    return Outcome::Next;
}

// What a new read costs beside its words, in characters' time: its
// command and answer frame, and the delays every command waits out.
int Hostlink::newReadChars(Call &call)
{
    const qint64 delayMs = qint64(call.sendDelayMs) + call.rtsDelaysMs;
    return ReadPlan::NewReadChars + int(delayMs * 1000000 / qMax<qint64>(1, call.transport.charTimeNs()));
}

// A span the PLC refuses is read again item by item, so that one bad word
// (a word the unit does not have, say) costs only its own item its value, and each
// item gets its own error text.
Hostlink::Outcome Hostlink::readSpan(Call &call, QList<DataItem> &items, const ReadPlan::Span &span,
                                     QByteArray *command, bool *refused)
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
        return readInFrameSpans(call, items, span, true, command);
    if (!HostlinkLine::answered(sent)) {
        // A frame not sent marks every item it was for; a time-out is logged once.
        const int marked = sent == Exchange::NotSent ? span.parts.size() : 1;
        for (int i = 0; i < marked; ++i)
            stopAfter(call, sent, Outcome::StopTimeout, items[span.parts.at(i).place].item);
        return Outcome::StopTimeout;
    }
    if (endCode != CommandHandler::normalCompletion()) {
        writeLogDebug(QStringLiteral("Failed. PLC response: ") + QString::fromUtf8(call.line.lastReceived()));
        if (refused)
            *refused = true;
        if (inFrames)
            return readInFrameSpans(call, items, span,
                                    sent == Exchange::Answered && endCode != CommandHandler::fcsError(), command);
        for (const ReadPlan::Part &part : span.parts) {
            if (readItem(call, items[part.place], command) != Outcome::Next)
                return Outcome::StopTimeout;
        }
        return Outcome::Next;
    }
    for (const ReadPlan::Part &part : span.parts) {
        DataItem &item = items[part.place];
        logReading(call, item.item);
        const PropertyMap &properties = item.item.properties;
        item.values[ValueKey] = call.protocol.formatResponseAt(answer, part.offset, properties[DataTypeKey],
                                                               properties[AddressKey]);
    }
    return Outcome::Next;
}

// A longer read that did not come right is read again in reads of one
// frame each. When the PLC refused it with an end code and takes all of
// those, it refuses longer reads, and the unit is asked for no more from
// then on.
Hostlink::Outcome Hostlink::readInFrameSpans(Call &call, QList<DataItem> &items, const ReadPlan::Span &span,
                                             bool refusedByPlc, QByteArray *command)
{
    ReadPlan plan;
    for (const ReadPlan::Part &part : span.parts) {
        const PropertyMap &properties = items[part.place].item.properties;
        HostlinkManager::WordRange range;
        call.protocol.readRange(call.unit, properties[AddressKey], dataTypeCode(properties[DataTypeKey]), &range);
        plan.add(part.place, range);
    }
    bool shorterRefused = false;
    for (const ReadPlan::Span &shorter : plan.spans(HostlinkManager::FirstFrameWords, newReadChars(call))) {
        if (readSpan(call, items, shorter, command, &shorterRefused) != Outcome::Next)
            return Outcome::StopTimeout;
    }
    if (refusedByPlc && !shorterRefused) {
        writeLogDebug(QStringLiteral("Unit ") + QString::number(call.unit) +
                      QStringLiteral(" refuses reads of more than 30 words; it is asked for 30 at most"));
        call.line.refuseLongReads();
    }
    return Outcome::Next;
}

void Hostlink::logReading(Call &call, const ItemInstancePlugin &config)
{
    // Joined with % (QStringBuilder): the lines of every item in one allocation each.
    writeLogDebug(QStringLiteral("Reading ") % config.name % QStringLiteral(" Memory: ") %
                  config.properties[AddressKey] % QStringLiteral(" Data type: ") %
                  call.protocol.getDatatype(config.properties[DataTypeKey]));
}

Hostlink::Outcome Hostlink::readItem(Call &call, DataItem &item, QByteArray *command)
{
    command->clear();
    ItemInstancePlugin &config = item.item;
    const QString dataType = config.properties[DataTypeKey];
    const QString address = config.properties[AddressKey];
    logReading(call, config);
    const int code = dataTypeCode(dataType);
    if (code == NotRead)
        return Outcome::Next;

    const int result = call.protocol.mkReadCmd(call.unit, address, command, code);
    if (result != Ok) {
        refuse(call, config, result);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*command, "Sending read command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopAfter(call, sent, Outcome::StopTimeout, config);
    if (endCode != CommandHandler::normalCompletion()) {
        reportPlcRefusal(call, "Error reading ", address, endCode, config);
        return Outcome::Next;
    }
    item.values[ValueKey] = call.protocol.formatResponse(answer, dataType, address);
    return Outcome::Next;
}

// The items are written run by run, in list order; a run that ends the
// call leaves every item after it unwritten.
Hostlink::Outcome Hostlink::writeItems(Call &call, LogList &list)
{
    QList<DataItem> &items = list.items;
    const int blockWords = WritePlan::blockWords(settingText(list.device.properties, DeviceSettings::WriteBlockWords));
    QVector<QByteArray> words(items.size());
    const WritePlan plan = planWrites(call, items, blockWords, &words);
    QByteArray buffer;
    int done = 0;
    for (const WritePlan::Run &run : plan.runs(blockWords)) {
        for (int place : run.places)
            logWriting(call, items[place]);
        const Outcome outcome = writeRun(call, items, run, words, &buffer);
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
WritePlan Hostlink::planWrites(Call &call, QList<DataItem> &items, int blockWords, QVector<QByteArray> *words)
{
    WritePlan plan;
    for (int i = 0; i < items.size(); ++i) {
        const PropertyMap &properties = items[i].item.properties;
        const QString address = properties[AddressKey];
        const int code = dataTypeCode(properties[DataTypeKey]);
        const QString value = items[i].values.value(ValueKey);
        HostlinkManager::WordRange range;
        if (blockWords == 1) {
            plan.addAlone(i);
        } else if (code == Bool) {
            QString word = address;
            QByteArray bits("0000");
            const bool valid = (value == QLatin1String("0") || value == QLatin1String("1")) &&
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

void Hostlink::logWriting(Call &call, DataItem &item)
{
    const ItemInstancePlugin &config = item.item;
    writeLogDebug(QStringLiteral("Writing ") % config.name % QStringLiteral(" Memory: ") %
                  config.properties[AddressKey] % QStringLiteral(" Value: ") % item.values.value(ValueKey) %
                  QStringLiteral(" Data type: ") % call.protocol.getDatatype(config.properties[DataTypeKey]));
}

Hostlink::Outcome Hostlink::writeRun(Call &call, QList<DataItem> &items, const WritePlan::Run &run,
                                     const QVector<QByteArray> &words, QByteArray *buffer)
{
    DataItem &first = items[run.places.first()];
    if (run.kind == WritePlan::Kind::Bit ||
        (run.kind == WritePlan::Kind::Alone && dataTypeCode(first.item.properties[DataTypeKey]) == Bool))
        return writeBits(call, items, run.places, buffer);
    if (run.places.size() == 1) {
        *buffer = first.values.value(ValueKey).toUtf8();
        return writeWord(call, first, buffer);
    }
    return writeBlock(call, items, run, words, buffer);
}

// Neighbouring words in one frame. A run the PLC refuses is written again
// item by item, so that the good words land and the bad item gets its own
// error; a run whose answer did not come may have been written, all of it.
Hostlink::Outcome Hostlink::writeBlock(Call &call, QList<DataItem> &items, const WritePlan::Run &run,
                                       const QVector<QByteArray> &words, QByteArray *buffer)
{
    const PropertyMap &properties = items[run.places.first()].item.properties;
    HostlinkManager::WordRange range;
    call.protocol.readRange(call.unit, properties[AddressKey], dataTypeCode(properties[DataTypeKey]), &range);
    range.words = run.words;
    QByteArray data;
    for (int place : run.places)
        data += words.at(place);
    *buffer = call.protocol.mkRangeWriteCmd(call.unit, range, data);

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*buffer, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(call, items, run.places, sent, Outcome::StopTimeoutReading, true);
    if (endCode == CommandHandler::normalCompletion())
        return Outcome::Next;
    writeLogDebug(QStringLiteral("Failed. PLC response: ") + QString::fromUtf8(call.line.lastReceived()));
    for (int i = 0; i < run.places.size(); ++i) {
        DataItem &item = items[run.places.at(i)];
        *buffer = item.values.value(ValueKey).toUtf8();
        const Outcome outcome = writeWord(call, item, buffer);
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
Hostlink::Outcome Hostlink::writeBits(Call &call, QList<DataItem> &items, const QVector<int> &places,
                                      QByteArray *buffer)
{
    QVector<int> valid;
    for (int place : places) {
        DataItem &item = items[place];
        const QString value = item.values.value(ValueKey);
        // Anything but an exact 0 or 1 is refused before it can clear a bit.
        if (value == QLatin1String("0") || value == QLatin1String("1")) {
            valid.append(place);
            continue;
        }
        writeLogDebug(QStringLiteral("Invalid value"));
        item.values[ValueKey] = QStringLiteral("0");
        // Marked too: the "0" left in the record must not look written.
        item.item.lastError = call.protocol.errorToString(InvalidBoolean);
    }
    if (valid.isEmpty())
        return Outcome::Next;
    // Sent again, the word is read again first: the PLC may have changed it.
    for (int tries = 0;; ++tries) {
        bool retry = false;
        const Outcome outcome = writeBitsOnce(call, items, valid, tries < call.line.retries(), buffer, &retry);
        if (!retry)
            return outcome;
        call.line.countRetry();
        writeLogDebug(QStringLiteral("No fitting answer to the bit's write; reading its word again, retry ") +
                      QString::number(tries + 1) + QStringLiteral(" of ") + QString::number(call.line.retries()));
    }
}

// One read of the bits' word and one write of it. *retry: the write got no
// fitting answer and may be tried again; nothing is reported then.
Hostlink::Outcome Hostlink::writeBitsOnce(Call &call, QList<DataItem> &items, const QVector<int> &places,
                                          bool mayRetry, QByteArray *buffer, bool *retry)
{
    const QString address = items[places.first()].item.properties[AddressKey];
    const int result = call.protocol.mkReadCmd(call.unit, call.protocol.intAddfromBitAdd(address), buffer, UInt16);
    if (result != Ok) {
        for (int place : places)
            refuse(call, items[place].item, result);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange wordRead = call.line.exchange(*buffer, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(wordRead))
        return stopWritingAll(call, items, places, wordRead, Outcome::StopTimeout, false);
    // Marked on the items too: a bit that was never written must not look written.
    if (endCode != CommandHandler::normalCompletion()) {
        const QString text = call.protocol.errorToString(endCode);
        for (int place : places) {
            ItemInstancePlugin &config = items[place].item;
            writeLogDebug(QStringLiteral("Error writing ") + config.properties[AddressKey] +
                          QStringLiteral(" Response: ") + text);
            config.lastError = text;
        }
        return Outcome::Next;
    }

    QVector<int> changed;
    QString wordAddress;
    for (int place : places) {
        DataItem &item = items[place];
        QString at = item.item.properties[AddressKey];
        const int set = call.protocol.setBit(call.unit, &at, &answer, item.values.value(ValueKey).toInt());
        if (set != Ok) {
            refuse(call, item.item, set);
            continue;
        }
        changed.append(place);
        wordAddress = at;
    }
    if (changed.isEmpty())
        return Outcome::Next;
    HostlinkManager::WordRange word;
    word.start = wordAddress;
    word.words = 1;
    *buffer = call.protocol.mkRangeWriteCmd(call.unit, word, answer);
    const Exchange sent =
        call.line.exchange(*buffer, "Sending write command:", &answer, &endCode, HostlinkLine::Tries::Once);
    *retry = mayRetry && HostlinkLine::worthRetrying(sent, endCode);
    if (*retry)
        return Outcome::Next;
    if (!HostlinkLine::answered(sent))
        return stopWritingAll(call, items, changed, sent, Outcome::StopTimeoutReading, true);
    if (endCode != CommandHandler::normalCompletion()) {
        for (int place : changed) {
            ItemInstancePlugin &config = items[place].item;
            reportPlcRefusal(call, "Error writing ", config.properties[AddressKey], endCode, config);
        }
    }
    return Outcome::Next;
}

Hostlink::Outcome Hostlink::writeWord(Call &call, DataItem &item, QByteArray *buffer)
{
    ItemInstancePlugin &config = item.item;
    const QString address = config.properties[AddressKey];
    const int result =
        call.protocol.mkWriteCmd(call.unit, address, buffer, dataTypeCode(config.properties[DataTypeKey]));
    if (result != Ok) {
        refuse(call, config, result);
        return Outcome::Next;
    }

    QByteArray answer;
    QString endCode;
    const Exchange sent = call.line.exchange(*buffer, "Sending write command:", &answer, &endCode);
    if (!HostlinkLine::answered(sent))
        return stopWriting(call, sent, Outcome::StopTimeoutReading, config, true);
    // A refused write must not look like a written value to the user.
    if (endCode != CommandHandler::normalCompletion())
        reportPlcRefusal(call, "Error writing ", address, endCode, config);
    return Outcome::Next;
}

// An exchange that did not get its answer ends the call. A frame that could
// not be sent whole marks its item, so that it never looks written or read.
Hostlink::Outcome Hostlink::stopAfter(Call &call, Exchange failed, Outcome stop, ItemInstancePlugin &item)
{
    if (failed == Exchange::NotSent)
        item.lastError = call.protocol.errorToString(QString::fromLatin1(NotSentEndCode));
    else
        logTimeout(call.timeoutMs);
    return stop;
}

// A write that ends the call says on its item whether its frame went out:
// one that did may have been written without the answer to say so. A line
// that could not be brought in step sent nothing, and neither did a bit
// whose word did not come; both end the call as a time-out of the word
// read does.
Hostlink::Outcome Hostlink::stopWriting(Call &call, Exchange failed, Outcome stop, ItemInstancePlugin &item,
                                        bool writeSent)
{
    stopAfter(call, failed, stop, item);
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
Hostlink::Outcome Hostlink::stopWritingAll(Call &call, QList<DataItem> &items, const QVector<int> &places,
                                           Exchange failed, Outcome stop, bool writeSent)
{
    ItemInstancePlugin &first = items[places.first()].item;
    const Outcome outcome = stopWriting(call, failed, stop, first, writeSent);
    for (int i = 1; i < places.size(); ++i)
        items[places.at(i)].item.lastError = first.lastError;
    return outcome;
}

// Every way out of a call that got no further than the port: the device
// carries the reason before the line is given back.
int Hostlink::endCall(const QString &port, DeviceInstancePlugin &device, const QString &error, int result)
{
    device.setLastError(error);
    pluginInterface.unlockPeripheral(port);
    return result;
}

void Hostlink::reportPlcRefusal(Call &call, const char *errorLine, const QString &address,
                                const QString &endCode, ItemInstancePlugin &item)
{
    const QString text = call.protocol.errorToString(endCode);
    writeLogDebug(QStringLiteral("Failed. PLC response: ") + QString::fromUtf8(call.line.lastReceived()));
    writeLogDebug(QLatin1String(errorLine) + address + QStringLiteral(" Res: ") + text);
    item.lastError = text;
}

void Hostlink::refuse(Call &call, ItemInstancePlugin &item, int code)
{
    const QString text = call.protocol.errorToString(code);
    writeLogDebug(QStringLiteral("Error creating Host Link command: ") + text);
    item.lastError = text;
}

void Hostlink::logTimeout(int timeoutMs)
{
    writeLogDebug(QStringLiteral("HostLink serial timeouted while waiting for read data. Timeout time: ") +
                  QString::number(timeoutMs) + QStringLiteral("ms"));
}

int Hostlink::getEventData(LogList *list)
{
    Q_UNUSED(list);
    return 1;
}

int Hostlink::logCallback(LogList *list)
{
    Q_UNUSED(list);
    return 1;
}

QList<LineRegistry::UnitCounters> Hostlink::lineStatistics()
{
    return lines.counters();
}

int Hostlink::stopPlugin()
{
    writeLogDebug(QStringLiteral("Stopping plugin"));
    return 1;
}

void Hostlink::writeLogDebug(QString text)
{
    pluginInterface.logDebug(text);
}

void Hostlink::writeLogInfo(QString text)
{
    pluginInterface.logInfo(text);
}

void Hostlink::writeLogWarning(QString text)
{
    pluginInterface.logWarning(text);
}

void Hostlink::writeLogError(QString text)
{
    pluginInterface.logError(text);
}
