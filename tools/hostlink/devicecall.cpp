#include "tools/hostlink/devicecall.h"

namespace {

const QString valueKey = QStringLiteral("value");

} // namespace

DeviceCall::DeviceCall(const LineSettings &settings, const QString &port, const QList<ItemArgument> &items)
    : settings(settings), port(port), items(items)
{
}

CallResult DeviceCall::read(PluginClient &plugin) const
{
    LogList list = records(false);
    plugin.readData(&list);
    return resultOf(list, false);
}

CallResult DeviceCall::write(PluginClient &plugin) const
{
    LogList list = records(true);
    plugin.writeData(&list);
    return resultOf(list, true);
}

LogList DeviceCall::records(bool withValues) const
{
    LogList list;
    list.device.name = port;
    list.device.slaveId = QString::number(settings.unit);
    PropertyMap &device = list.device.properties;
    device[QStringLiteral("serial_port")] = port;
    device[QStringLiteral("baudrate")] = QString::number(settings.baud);
    device[QStringLiteral("parity")] = settings.parity;
    device[QStringLiteral("data_bits")] = QString::number(settings.dataBits);
    device[QStringLiteral("stop_bits")] = QString::number(settings.stopBits);
    device[QStringLiteral("timeout")] = QString::number(settings.timeoutMs);
    for (const ItemArgument &argument : items) {
        DataItem item;
        item.item.name = argument.label;
        item.item.properties[QStringLiteral("address")] = argument.address;
        item.item.properties[QStringLiteral("data_type")] = QString::number(argument.dataType);
        if (withValues)
            item.values[valueKey] = argument.value;
        list.items.append(item);
    }
    return list;
}

CallResult DeviceCall::resultOf(const LogList &list, bool written) const
{
    CallResult result;
    result.deviceError = list.device.lastError;
    for (int i = 0; i < list.items.size() && i < items.size(); ++i) {
        const DataItem &record = list.items[i];
        CallResult::Item item;
        item.label = items[i].label;
        item.address = items[i].address;
        item.type = items[i].typeName;
        item.value = record.values.value(valueKey);
        item.error = record.item.lastError;
        if (!item.error.isEmpty())
            item.state = CallResult::Failed;
        // A write leaves no trace of success, and after a device failure
        // the records do not tell which items were still written.
        else if (written ? result.deviceError.isEmpty() : record.values.contains(valueKey))
            item.state = CallResult::Done;
        result.items.append(item);
    }
    return result;
}
