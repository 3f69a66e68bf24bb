#include "pluginfixture.h"

#include "tests/support/deviceonline.h"
#include "tests/support/markers.h"

#include <QDir>
#include <QFileInfo>

int openDescriptorsOn(const QString &path)
{
    int count = 0;
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files);
    for (const QFileInfo &descriptor : descriptors) {
        if (descriptor.symLinkTarget() == path)
            ++count;
    }
    return count;
}

DataItem makeItem(const QString &address, int dataType, const QString &value)
{
    DataItem item;
    item.item.name = QStringLiteral("item ") + address;
    item.item.properties[QStringLiteral("address")] = address;
    item.item.properties[QStringLiteral("data_type")] = QString::number(dataType);
    if (!value.isNull())
        item.values[QStringLiteral("value")] = value;
    return item;
}

void PluginFixture::SetUp()
{
    ASSERT_TRUE(plc.start()) << plc.errorText().toStdString();
    plugin = loadPlugin(&loader);
    ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
    HostMonitor::clear();
    const QString path = plc.devicePath();
    HostMonitor::setUnlockHook([this, path](const QString &) { openAtUnlock.append(openDescriptorsOn(path)); });
}

void PluginFixture::TearDown()
{
    HostMonitor::setUnlockHook(nullptr);
}

LogList PluginFixture::deviceList(const QList<DataItem> &items, const QString &timeoutMs)
{
    LogList list = deviceOnLine(QStringLiteral("plc"), plc.devicePath(), timeoutMs);
    list.items = items;
    return list;
}

QList<QByteArray> PluginFixture::itemCommands() const
{
    return withoutMarkers(plc.commands());
}

int PluginFixture::itemCommandCount() const
{
    return itemCommands().size();
}

int PluginFixture::firstItemCommandOfNextCall() const
{
    const int sent = plc.commandCount();
    return sent == 0 ? FirstItemCommand : sent;
}

QStringList PluginFixture::logTexts() const
{
    QStringList texts;
    for (const HostMonitor::LogLine &line : HostMonitor::logLines()) {
        // Only what a user of the host should act on is a warning.
        EXPECT_TRUE(line.level == HostMonitor::Debug || line.level == HostMonitor::Warning) << line.text.toStdString();
        texts.append(line.text);
    }
    return texts;
}

QStringList PluginFixture::warnings() const
{
    QStringList texts;
    for (const HostMonitor::LogLine &line : HostMonitor::logLines()) {
        if (line.level == HostMonitor::Warning)
            texts.append(line.text);
    }
    return texts;
}

bool PluginFixture::logged(const QString &line) const
{
    return logTexts().contains(line);
}

void PluginFixture::expectLockBalancedBeforeClose(int calls)
{
    const QString port = plc.devicePath();
    const QList<HostMonitor::LockEvent> events = HostMonitor::lockEvents();
    ASSERT_EQ(events.size(), 2 * calls);
    for (int i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].locked, i % 2 == 0) << "event " << i;
        EXPECT_EQ(events[i].name, port);
    }
    // The simulator holds one descriptor of its own on the line; the port is
    // the second while a call holds it.
    ASSERT_EQ(openAtUnlock.size(), calls);
    for (int open : openAtUnlock)
        EXPECT_EQ(open, 2);
    EXPECT_EQ(openDescriptorsOn(port), 1);
}
