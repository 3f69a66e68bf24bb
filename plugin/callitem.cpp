#include "plugin/callitem.h"

#include "addressing/datatypes.h"
#include "plugin/cyclecall.h"
#include "plugin/statevalues.h"
#include "systemerror/systemerror.h"

namespace {

// The texts every item has, in one look at its record each. A key the
// record lacks is added to it empty, as the host's own reading does.
CallItem fromRecord(const HostlinkManager &protocol, DataItem &item)
{
    PropertyMap &properties = item.item.properties;
    CallItem typed;
    typed.address = properties[CycleCall::AddressKey];
    const QString dataType = properties[CycleCall::DataTypeKey];
    typed.typeText = protocol.getDatatype(dataType);
    typed.dataType = dataTypeCode(dataType);
    return typed;
}

// Only an exact 0 or 1 sets or clears a bit.
bool isBitValue(const QString &value)
{
    return value == QLatin1String("0") || value == QLatin1String("1");
}

} // namespace

QVector<CallItem> CallItem::forRead(const HostlinkManager &protocol, int unit, QList<DataItem> &items)
{
    QVector<CallItem> typed;
    typed.reserve(items.size());
    for (DataItem &item : items) {
        CallItem one = fromRecord(protocol, item);
        if (one.dataType != NotRead)
            one.typed = protocol.describeRead(unit, one.address, one.dataType, &one.plc);
        typed.append(one);
    }
    return typed;
}

QVector<CallItem> CallItem::forWrite(const HostlinkManager &protocol, int unit, QList<DataItem> &items,
                                     const ValueOrder &order)
{
    QVector<CallItem> typed;
    typed.reserve(items.size());
    for (DataItem &item : items) {
        CallItem one = fromRecord(protocol, item);
        one.value = item.values.value(CycleCall::ValueKey);
        if (one.dataType != Bool) {
            // The value goes to the PLC as the host's text in UTF-8.
            one.typed = protocol.describeWrite(unit, one.address, QString::fromUtf8(one.value.toUtf8()), one.dataType,
                                               &one.plc, order);
        } else {
            const int bitValue = isBitValue(one.value) ? one.value.toInt() : -1;
            one.typed = protocol.describeBit(unit, one.address, bitValue, &one.plc);
        }
        if (one.plc.kind != ItemKind::Words)
            one.refusal = StateValues::writeRefusal(one.address);
        typed.append(one);
    }
    return typed;
}
