#include "pluginfixture.h"

#include <QJsonObject>

#include <iterator>

namespace {

class PluginLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plugin = loadPlugin(&loader);
        ASSERT_NE(plugin, nullptr) << loader.errorString().toStdString();
        HostMonitor::clear();
    }

    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
};

struct ColumnRow {
    const char *key;
    int type;
    int number;
    const char *defaultValue;
    const char *description;
    QStringList choices; // label=value
};

QStringList choicesOf(const DatabaseColumnStructure &column)
{
    QStringList choices;
    for (const DatabaseColumnStructure::SelectionValue &choice : column.selectionValues)
        choices.append(choice.label + QLatin1Char('=') + choice.value);
    return choices;
}

void expectColumn(const DatabaseColumnStructure &column, const ColumnRow &row)
{
    SCOPED_TRACE(row.key);
    EXPECT_EQ(column.name, QLatin1String(row.key));
    EXPECT_EQ(column.type, row.type);
    EXPECT_EQ(column.number, row.number);
    EXPECT_EQ(column.defaultValue, QLatin1String(row.defaultValue));
    EXPECT_EQ(column.description, QLatin1String(row.description));
    if (QLatin1String(row.key) != QLatin1String("serial_port")) { // the host fills that one
        EXPECT_EQ(choicesOf(column), row.choices);
    }
}

} // namespace

TEST_F(PluginLifecycle, MetadataNamesTheInterfaceAndClass)
{
    const QJsonObject metaData = loader.metaData();
    EXPECT_EQ(metaData.value("IID").toString(), QStringLiteral(VemoInterface_iid));
    EXPECT_EQ(metaData.value("className").toString(), QStringLiteral("Hostlink"));
}

TEST_F(PluginLifecycle, OneInstanceReachableThroughEveryName)
{
    QObject *object = loader.instance();
    EXPECT_EQ(loader.instance(), object);
    void *asInterface = object->qt_metacast("VemoInterface");
    EXPECT_EQ(asInterface, static_cast<void *>(plugin));
    EXPECT_EQ(object->qt_metacast(VemoInterface_iid), asInterface);
    EXPECT_NE(asInterface, static_cast<void *>(object));
    EXPECT_EQ(object->qt_metacast("Hostlink"), static_cast<void *>(object));
    EXPECT_EQ(object->qt_metacast(nullptr), nullptr);
    EXPECT_STREQ(object->metaObject()->className(), "Hostlink");
}

TEST_F(PluginLifecycle, EventAndLogCallbacksDoNothing)
{
    LogList list;
    list.device.properties["serial_port"] = "ttyS9";
    EXPECT_EQ(plugin->getEventData(nullptr), 1);
    EXPECT_EQ(plugin->logCallback(nullptr), 1);
    EXPECT_EQ(plugin->getEventData(&list), 1);
    EXPECT_EQ(plugin->logCallback(&list), 1);
    EXPECT_EQ(list.device.properties.size(), 1);
    EXPECT_TRUE(HostMonitor::logLines().isEmpty());
    EXPECT_TRUE(HostMonitor::lockEvents().isEmpty());
}

TEST_F(PluginLifecycle, NullListsAreRefusedWithoutTouchingTheLine)
{
    EXPECT_EQ(plugin->readData(nullptr), 0);
    EXPECT_EQ(plugin->writeData(nullptr), 0);
    EXPECT_TRUE(HostMonitor::lockEvents().isEmpty());
}

TEST_F(PluginLifecycle, StopOnlyLogsAndLeavesThePluginUsable)
{
    EXPECT_EQ(plugin->stopPlugin(), 1);
    EXPECT_EQ(plugin->stopPlugin(), 1);
    const QList<HostMonitor::LogLine> lines = HostMonitor::logLines();
    ASSERT_EQ(lines.size(), 2);
    for (const HostMonitor::LogLine &line : lines) {
        EXPECT_EQ(line.level, HostMonitor::Debug);
        EXPECT_EQ(line.text, QStringLiteral("Stopping plugin"));
    }
    EXPECT_EQ(plugin->init(), 1);
}

TEST_F(PluginLifecycle, InitDeclaresTheSchema)
{
    ASSERT_EQ(plugin->init(), 1);
    const QList<HostMonitor::Schema> schemas = HostMonitor::schemas();
    ASSERT_EQ(schemas.size(), 1);
    const HostMonitor::Schema &schema = schemas.first();
    EXPECT_EQ(schema.name, QStringLiteral("OmronHostlink"));
    EXPECT_EQ(schema.type, 3u);
    EXPECT_TRUE(schema.pluginColumns.isEmpty());
    EXPECT_TRUE(schema.fileColumns.isEmpty());
    EXPECT_FALSE(schema.hasEvents);
    EXPECT_FALSE(schema.hasFiles);
    EXPECT_TRUE(schema.hasDevices);
    EXPECT_EQ(schema.pollSeconds, 180u);

    const ColumnRow deviceRows[] = {
        {"timeout", 0, 0, "10000", "Timeout in milliseconds", {}},
        {"serial_port", 2, 0, "", "", {}},
        {"baudrate", 0, 0, "9600", "",
         {"1200=1200", "2400=2400", "4800=4800", "9600=9600", "19200=19200", "38400=38400", "57600=57600",
          "115200=115200", "230400=230400"}},
        {"parity", 7, 0, "E", "", {"None=N", "Even=E", "Odd=O"}},
        {"data_bits", 0, 2, "7", "", {"5=5", "6=6", "7=7", "8=8"}},
        {"stop_bits", 0, 2, "2", "", {"1=1", "2=2"}},
        {"read_block_words", 0, 0, "1", "Words one read command may cover, 1 to 999", {}},
        {"write_block_words", 0, 0, "1", "Words one write command may cover, 1 to 29", {}},
        {"retries", 0, 0, "0", "Times a command without a fitting answer is sent again, 0 to 5", {}},
        {"send_delay", 0, 0, "0", "Silence in milliseconds the line must keep before each command", {}},
        {"demote_after", 0, 0, "0", "Calls in a row without an answer before a unit is skipped; 0: never", {}},
        {"demote_for", 0, 0, "30000", "Milliseconds a unit that does not answer is skipped", {}},
        {"rs485", 0, 0, "0", "1: the port in the kernel's RS-485 mode, RTS on while sending", {"Off=0", "On=1"}},
        {"rts_before_send", 0, 0, "0", "RTS delay in milliseconds before a frame, in RS-485 mode", {}},
        {"rts_after_send", 0, 0, "0", "RTS delay in milliseconds after a frame, in RS-485 mode", {}},
        {"word_order", 2, 0, "low_first", "Which word of a value of two or four words lies at the lower address",
         {"Low word first=low_first", "High word first=high_first"}},
        {"byte_order", 2, 0, "low_first", "Which byte of a word holds the first of an ascii text's two characters",
         {"First character in the low byte=low_first", "First character in the high byte=high_first"}},
    };
    const int columns = int(std::size(deviceRows));
    ASSERT_EQ(schema.deviceColumns.size(), columns);
    for (int i = 0; i < columns; ++i)
        expectColumn(schema.deviceColumns[i], deviceRows[i]);

    ASSERT_EQ(schema.itemColumns.size(), 2);
    EXPECT_EQ(schema.itemColumns.first().name, QStringLiteral("address"));
    expectColumn(schema.itemColumns.last(),
                 {"data_type", 0, 3, "", "",
                  {"Bool=0", "Int16=1", "Int32=2", "Int64=3", "Word=12", "Double word=13", "Quad word=14",
                   "BCD 16=7", "BCD 32=8", "BCD 64=9", "Real=10", "Long Real=11", "Ascii=17"}});
}
