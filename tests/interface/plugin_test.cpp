// The plugin object Hostlink as documented: its bases and members, the
// host's six operations, the serial set-up and the log wrappers, the
// meta-object answers and the entry points, and the host records and
// services the read and write cycles name. The plugin's source is compiled
// in, so that its non-virtual operations can be called as well.

#include "plugin/hostlink.h"

#include "interfacetest.h"

#include <QMetaObject>
#include <QObject>

#include <gtest/gtest.h>

extern "C" QObject *qt_plugin_instance();
extern "C" const char *qt_plugin_query_metadata();

namespace {

static_assert(std::is_base_of<QObject, Hostlink>::value, "Hostlink is a QObject");
static_assert(std::is_base_of<VemoInterface, Hostlink>::value, "Hostlink is a VemoInterface");
EXPECT_MEMBER(PluginInterface, Hostlink, pluginInterface);
EXPECT_MEMBER(HostlinkManager, Hostlink, manager);
static_assert(std::is_default_constructible<Hostlink>::value, "Hostlink()");
EXPECT_TYPE(int, an<Hostlink>().init());
EXPECT_TYPE(int, an<Hostlink>().readData(an<LogList *>()));
EXPECT_TYPE(int, an<Hostlink>().getEventData(an<LogList *>()));
EXPECT_TYPE(int, an<Hostlink>().logCallback(an<LogList *>()));
EXPECT_TYPE(int, an<Hostlink>().writeData(an<LogList *>()));
EXPECT_TYPE(int, an<Hostlink>().stopPlugin());
EXPECT_TYPE(PosixSerial, an<Hostlink>().makeSerialConnection(an<LogList>()));
EXPECT_TYPE(void, an<Hostlink>().writeLogDebug(an<QString>()));
EXPECT_TYPE(void, an<Hostlink>().writeLogInfo(an<QString>()));
EXPECT_TYPE(void, an<Hostlink>().writeLogWarning(an<QString>()));
EXPECT_TYPE(void, an<Hostlink>().writeLogError(an<QString>()));

// What the cycles ask of the host and its records.
EXPECT_TYPE(bool, an<PluginInterface>().lockPeripheral(an<QString>(), an<int>()));
EXPECT_TYPE(void, an<PluginInterface>().unlockPeripheral(an<QString>()));
EXPECT_TYPE(void, an<DeviceInstancePlugin>().setLastError(an<QString>()));
EXPECT_MEMBER(DeviceInstancePlugin, LogList, device);
EXPECT_MEMBER(QList<DataItem>, LogList, items);
EXPECT_MEMBER(ItemInstancePlugin, DataItem, item);

// A device on a serial line that is not there: every cycle ends at the
// port, with the device's error text.
LogList deviceWithoutLine()
{
    LogList list;
    list.device.name = QStringLiteral("PLC 1");
    list.device.slaveId = QStringLiteral("0");
    list.device.properties[QStringLiteral("serial_port")] = QStringLiteral("/dev/ttyNoSuchDevice97");
    list.device.properties[QStringLiteral("baudrate")] = QStringLiteral("9600");
    list.device.properties[QStringLiteral("parity")] = QStringLiteral("E");
    list.device.properties[QStringLiteral("data_bits")] = QStringLiteral("7");
    list.device.properties[QStringLiteral("stop_bits")] = QStringLiteral("2");
    list.device.properties[QStringLiteral("timeout")] = QStringLiteral("100");
    DataItem item;
    item.item.name = QStringLiteral("counter");
    item.item.properties[QStringLiteral("address")] = QStringLiteral("DM100");
    item.item.properties[QStringLiteral("data_type")] = QStringLiteral("1");
    item.values[QStringLiteral("value")] = QStringLiteral("7");
    list.items.append(item);
    return list;
}

TEST(Hostlink, ServesTheHostsOperations)
{
    Hostlink plugin;
    EXPECT_TRUE(inOrder(plugin.pluginInterface, plugin.manager));
    EXPECT_EQ(plugin.init(), 1);
    EXPECT_EQ(plugin.getEventData(nullptr), 1);
    EXPECT_EQ(plugin.logCallback(nullptr), 1);
    EXPECT_EQ(plugin.stopPlugin(), 1);
    EXPECT_EQ(plugin.stopPlugin(), 1);
    plugin.writeLogDebug(QStringLiteral("debug"));
    plugin.writeLogInfo(QStringLiteral("info"));
    plugin.writeLogWarning(QStringLiteral("warning"));
    plugin.writeLogError(QStringLiteral("error"));
    // The manager is there to be used as it is documented.
    QByteArray command;
    EXPECT_EQ(plugin.manager.mkReadCmd(0, QStringLiteral("DM100"), &command, 1), 0);
    EXPECT_EQ(command, sealed("@00RD01000001"));
}

TEST(Hostlink, ACycleOnALineThatIsNotThereMarksTheDevice)
{
    Hostlink plugin;
    LogList read = deviceWithoutLine();
    EXPECT_EQ(plugin.readData(&read), 0);
    EXPECT_EQ(read.device.lastError, QStringLiteral("Error initializing serial port"));
    EXPECT_TRUE(read.items.first().item.lastError.isEmpty());

    LogList write = deviceWithoutLine();
    EXPECT_EQ(plugin.writeData(&write), 0);
    EXPECT_EQ(write.device.lastError, QStringLiteral("Error initializing serial port"));
    EXPECT_EQ(write.items.first().values.value(QStringLiteral("value")), QStringLiteral("7"));

    write.device.setLastError(QStringLiteral("set by the host"));
    EXPECT_EQ(write.device.lastError, QStringLiteral("set by the host"));
}

TEST(Hostlink, MakesTheSerialConnectionFromTheDevicesProperties)
{
    Hostlink plugin;
    const PosixSerial serial = plugin.makeSerialConnection(deviceWithoutLine());
    EXPECT_FALSE(serial.isConnected());
    EXPECT_EQ(serial.timeoutMs, 100);

    // The peripheral lock the cycles take, given back.
    plugin.pluginInterface.lockPeripheral(QStringLiteral("/dev/ttyNoSuchDevice97"), -1);
    plugin.pluginInterface.unlockPeripheral(QStringLiteral("/dev/ttyNoSuchDevice97"));
}

TEST(Hostlink, AnswersAsItsMetaObjectSays)
{
    Hostlink plugin;
    QObject *object = &plugin;
    VemoInterface *interface = &plugin;
    EXPECT_STREQ(plugin.metaObject()->className(), "Hostlink");
    EXPECT_EQ(plugin.metaObject()->superClass(), &QObject::staticMetaObject);
    EXPECT_EQ(plugin.qt_metacast("Hostlink"), static_cast<void *>(&plugin));
    EXPECT_EQ(plugin.qt_metacast("VemoInterface"), static_cast<void *>(interface));
    EXPECT_EQ(plugin.qt_metacast(VemoInterface_iid), static_cast<void *>(interface));
    // QObject the primary base, the interface a part of its own.
    EXPECT_EQ(static_cast<void *>(object), static_cast<void *>(&plugin));
    EXPECT_NE(static_cast<void *>(interface), static_cast<void *>(object));
    EXPECT_EQ(plugin.qt_metacast(nullptr), nullptr);
    EXPECT_EQ(qobject_cast<VemoInterface *>(object), interface);
    // No methods or properties of its own: QObject's answer, unchanged (for
    // an index that names none, so that no argument is looked at).
    EXPECT_EQ(plugin.qt_metacall(QMetaObject::InvokeMetaMethod, -1, nullptr),
              plugin.QObject::qt_metacall(QMetaObject::InvokeMetaMethod, -1, nullptr));
}

TEST(Hostlink, EntryPointGivesOneObjectWhileItLives)
{
    ASSERT_NE(qt_plugin_query_metadata(), nullptr);
    QObject *first = qt_plugin_instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(qt_plugin_instance(), first);
    EXPECT_NE(qobject_cast<VemoInterface *>(first), nullptr);
    delete first;
    QObject *second = qt_plugin_instance();
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->metaObject()->className(), "Hostlink");
    delete second;
}

} // namespace
