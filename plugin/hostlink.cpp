#include "plugin/hostlink.h"

#include "addressing/datatypes.h"
#include "plugin/devicesettings.h"
#include "plugin/readcycle.h"
#include "plugin/transportfactory.h"
#include "plugin/writecycle.h"

namespace {

const QString SkippedItemText = QStringLiteral("Not written: unit skipped");

// An empty unit is unit 0; any other text must be plain digits. Anything
// else gives -1, which every command refuses as an invalid address, so
// that no item is read from or written to a unit the user did not name.
int unitOf(const QString &slaveId)
{
    return slaveId.isEmpty() ? 0 : plainDecimal(slaveId);
}

// What every frame waits out besides the line's own time: the RTS delays,
// in RS-485 mode only, though the record is read for them in any mode.
int rtsDelaysMs(PropertyMap &properties)
{
    const bool rs485 = DeviceSettings::number(properties, DeviceSettings::Rs485) == 1;
    const int beforeMs = DeviceSettings::number(properties, DeviceSettings::RtsBeforeSend);
    const int afterMs = DeviceSettings::number(properties, DeviceSettings::RtsAfterSend);
    return rs485 ? beforeMs + afterMs : 0;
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
                                  Bcd16, Bcd32, Bcd64, Real, LongReal, Ascii};

DatabaseColumnStructure dataTypeColumn()
{
    DatabaseColumnStructure result(CycleCall::DataTypeKey, DatabaseColumnStructure::Integer, 3, QString(), QString());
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
        PluginInterface::createTableStructure(CycleCall::AddressKey, DatabaseColumnStructure::Text, 0);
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
    if (!serial.notice.isEmpty())
        writeLogDebug(serial.notice);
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

// One read or write call: the line locked and opened, the items served,
// and every way out through the unlock. What the call learnt of the line
// is given back before the line is let go, so that the next caller finds it.
int Hostlink::serveCall(LogList *list, Direction direction)
{
    if (!list)
        return 0;
    DeviceInstancePlugin &device = list->device;
    const QString port = device.properties[DeviceSettings::key(DeviceSettings::Port)];

    writeLogDebug(QStringLiteral("Locking peripheral ") + port);
    pluginInterface.lockPeripheral(port, -1);
    int skippedResult = -1;
    const std::unique_ptr<Transport> transport = openLine(*list, direction, [&](Transport &located) {
        return !skipBeforeConnecting(located, *list, direction, &skippedResult);
    });
    if (skippedResult >= 0) {
        pluginInterface.unlockPeripheral(port);
        return skippedResult;
    }
    LineRegistry::PortId portId;
    const bool known = transport->identity(&portId.device, &portId.bornNs);
    if (!transport->isConnected() || !known) {
        if (known && transport->unreachable())
            countUnreached(*transport, portId, device);
        return refuseLine(*transport, port, device, direction);
    }

    writeLogDebug((direction == Direction::Read ? QStringLiteral("Reading from ") : QStringLiteral("Writing to ")) +
                  device.name + QStringLiteral(" Slave ID: ") + device.slaveId);
    LineRegistry::PortState portState = lines.take(portId);
    portState.name = transport->portText();
    const int result = serveOnLine(*transport, portState, *list, direction);
    lines.give(portId, portState);
    pluginInterface.unlockPeripheral(port);
    return result;
}

// A serial line comes from makeSerialConnection, and a read call logs what
// became of it. A network line is asked about before it connects.
std::unique_ptr<Transport> Hostlink::openLine(LogList &list, Direction direction,
                                              const TransportFactory::GoAhead &goAhead)
{
    const auto makeSerial = [&]() {
        PosixSerial serial = makeSerialConnection(list);
        if (direction == Direction::Read)
            writeLogDebug(QStringLiteral("Read: Serial connected:") + boolText(serial.isConnected()) +
                          QStringLiteral("Serial error :") + serial.errorText + QStringLiteral("Serial timeout: ") +
                          boolText(serial.timedOut));
        return serial;
    };
    return TransportFactory::open(transportSettings(list.device.properties), makeSerial, goAhead, logs(),
                                  tap.load());
}

// A line known before it connects (a network port) is not waited on for a
// unit that is skipped: the call is skipped as one on an open line is, and
// *result gets what it returns.
bool Hostlink::skipBeforeConnecting(Transport &located, LogList &list, Direction direction, int *result)
{
    LineRegistry::PortId portId;
    if (!located.identity(&portId.device, &portId.bornNs))
        return false;
    LineRegistry::PortState portState = lines.take(portId);
    portState.name = located.portText();
    CycleCall call(located, manager, portState, lineSettings(list.device), logs());
    QString why;
    if (!call.line.skipped(&why))
        return false;
    *result = skipCall(call, list, direction, why);
    lines.give(portId, portState);
    return true;
}

// A line whose far end did not take the connection got no answer, as a unit
// that does not answer gets none: the call counts towards skipping the unit.
void Hostlink::countUnreached(Transport &transport, const LineRegistry::PortId &portId, DeviceInstancePlugin &device)
{
    LineRegistry::PortState portState = lines.take(portId);
    portState.name = transport.portText();
    CycleCall call(transport, manager, portState, lineSettings(device), logs());
    call.line.countUnreached();
    call.line.release(false);
    lines.give(portId, portState);
}

// A line that did not open, or that cannot be told from the lines before
// it, is not used: nothing is sent. The device carries the reason before
// the line is given back; a network line's text names its cause, which the
// user can act on, as the system reported it.
int Hostlink::refuseLine(const Transport &transport, const QString &port, DeviceInstancePlugin &device,
                         Direction direction)
{
    if (direction == Direction::Write)
        writeLogDebug(transport.failureText());
    writeLogDebug(QStringLiteral("Unlocking peripheral ") + port);
    const bool named = TransportFactory::isNetworkPort(port);
    device.setLastError(FailureCause::unusableLineText(named ? transport.failureText() : QString()));
    pluginInterface.unlockPeripheral(port);
    return 0;
}

HostlinkLine::Settings Hostlink::lineSettings(DeviceInstancePlugin &device)
{
    return DeviceSettings::lineSettings(device.properties, unitOf(device.slaveId));
}

// The call's items served on a line that is open and the call's own.
int Hostlink::serveOnLine(Transport &transport, LineRegistry::PortState &port, LogList &list, Direction direction)
{
    DeviceInstancePlugin &device = list.device;
    CycleCall call(transport, manager, port, lineSettings(device), logs());
    call.rtsDelaysMs = rtsDelaysMs(device.properties);
    QString skipped;
    if (call.line.skipped(&skipped))
        return skipCall(call, list, direction, skipped);
    const Outcome outcome =
        direction == Direction::Read ? ReadCycle(call).readItems(list) : WriteCycle(call).writeItems(list);
    return endCycle(call, device, outcome);
}

// A unit that has not answered for a while is not asked: the call sends
// nothing, and a write's items say they were not written.
int Hostlink::skipCall(CycleCall &call, LogList &list, Direction direction, const QString &why)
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

// A word read that failed leaves the bit unwritten; a write that timed
// out may have arrived, so the call still counts as served.
int Hostlink::endCycle(CycleCall &call, DeviceInstancePlugin &device, Outcome outcome)
{
    QString error;
    int result = 1;
    if (outcome == Outcome::StopTimeout) {
        error = call.line.failureCause(false).deviceText(FailureCause::Beginning::Timeout);
        result = 0;
    } else if (outcome == Outcome::StopTimeoutReading) {
        error = call.line.failureCause(true).deviceText(FailureCause::Beginning::TimeoutReading);
    }
    if (!error.isEmpty())
        device.setLastError(error);
    call.line.release(outcome != Outcome::Next);
    return result;
}

// The cycles' lines are the plugin's own.
HostlinkLine::Logs Hostlink::logs()
{
    return {[this](const QString &text) { writeLogDebug(text); },
            [this](const QString &text) { writeLogWarning(text); }};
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

void Hostlink::setLineTap(TransportTap *to)
{
    tap.store(to);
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
