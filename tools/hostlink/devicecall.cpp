#include "tools/hostlink/devicecall.h"

#include "tools/hostlink/stopsignals.h"
#include "tools/hostlink/writtenvalue.h"

namespace {

const QString valueKey = QStringLiteral("value");

} // namespace

DeviceCall::DeviceCall(const LineSettings &settings, const QString &port, const QList<ItemArgument> &items)
    : settings(settings), port(port), items(items)
{
    if (this->settings.port().isEmpty())
        this->settings.set(DeviceSettings::Port, port);
}

CallResult DeviceCall::read(PluginClient &plugin, StopSignals *stops, const Progress &progress) const
{
    return call(plugin, false, stops, progress);
}

CallResult DeviceCall::write(PluginClient &plugin, StopSignals *stops, const Progress &progress) const
{
    return call(plugin, true, stops, progress);
}

// Blocks need the items together in one call.
bool DeviceCall::inOneCall(bool write) const
{
    return settings.number(write ? DeviceSettings::WriteBlockWords : DeviceSettings::ReadBlockWords) > 1;
}

CallResult DeviceCall::call(PluginClient &plugin, bool write, StopSignals *stops, const Progress &progress) const
{
    LineSettings used = settings;
    used.blocks = write ? DeviceSettings::Offered::WriteBlocks : DeviceSettings::Offered::ReadBlocks;
    CallResult result;
    result.line = used.text();
    const int batch = inOneCall(write) ? qMax(1, items.size()) : 1;
    for (int i = 0; i < items.size() && result.deviceError.isEmpty(); i += batch) {
        if (stops && stops->requested()) {
            result.interruptedBy = stops->signal();
            break;
        }
        if (progress)
            progress(i);
        const int count = qMin(batch, items.size() - i);
        LogList list = records(i, count, write);
        if (write)
            plugin.writeData(&list);
        else
            plugin.readData(&list);
        result.deviceError = list.device.lastError;
        for (int k = 0; k < count; ++k)
            result.items.append(itemOf(i + k, list, k, write));
    }
    for (int i = result.items.size(); i < items.size(); ++i) {
        CallResult::Item item;
        item.label = items[i].label;
        item.name = items[i].name;
        item.address = items[i].address;
        item.type = items[i].typeName;
        result.items.append(item);
    }
    return result;
}

LogList DeviceCall::records(int first, int count, bool withValue) const
{
    LogList list;
    list.device.name = port;
    list.device.slaveId = QString::number(settings.unit);
    // Every setting, as a host's record has them all; the port the plugin's.
    list.device.properties = settings.properties();
    PropertyMap &device = list.device.properties;
    device[DeviceSettings::key(DeviceSettings::Port)] = port;
    for (int index = first; index < first + count; ++index) {
        const ItemArgument &argument = items[index];
        DataItem item;
        item.item.name = argument.label;
        item.item.properties[QStringLiteral("address")] = argument.address;
        item.item.properties[QStringLiteral("data_type")] = QString::number(argument.dataType);
        if (withValue)
            item.values[valueKey] = argument.value;
        list.items.append(item);
    }
    return list;
}

CallResult::Item DeviceCall::itemOf(int index, const LogList &list, int place, bool written) const
{
    CallResult::Item item;
    item.label = items[index].label;
    item.name = items[index].name;
    item.address = items[index].address;
    item.type = items[index].typeName;
    if (place >= list.items.size())
        return item;
    const DataItem &record = list.items.at(place);
    item.value = record.values.value(valueKey);
    item.error = record.item.lastError;
    if (!item.error.isEmpty())
        item.state = CallResult::Failed;
    // A write leaves no trace of success, and after a device failure the
    // records do not tell whether the item was still written.
    else if (written ? list.device.lastError.isEmpty() : record.values.contains(valueKey))
        item.state = CallResult::Done;
    // The plugin's record keeps the text as given; shown is what the PLC holds.
    if (written && item.state == CallResult::Done) {
        const QString held = WrittenValue::of(items[index]);
        if (!held.isEmpty())
            item.value = held;
    }
    return item;
}
