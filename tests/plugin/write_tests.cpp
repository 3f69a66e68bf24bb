#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/rowname.h"

namespace {

const QString Value = QStringLiteral("value");

struct WriteCase {
    const char *name;
    const char *address;
    int dataType;
    const char *value;
    char area;
    int firstWord;
    QList<quint16> expected; // from the first word upwards
};

// Rows print by name, in failure messages and wherever gtest lists them.
void PrintTo(const WriteCase &row, std::ostream *out)
{
    *out << row.name;
}

class WriteEveryType : public PluginFixture, public ::testing::WithParamInterface<WriteCase>
{
};

} // namespace

TEST_P(WriteEveryType, PutsTheValueInPlcMemory)
{
    const WriteCase &row = GetParam();
    // Words beside the item must not be touched.
    plc.setWord(row.area, row.firstWord + row.expected.size(), 0xBEEF);
    LogList list = deviceList({makeItem(row.address, row.dataType, row.value)});

    EXPECT_EQ(plugin->writeData(&list), 1);
    for (int i = 0; i < row.expected.size(); ++i)
        EXPECT_EQ(plc.word(row.area, row.firstWord + i), row.expected[i]) << "word " << i;
    EXPECT_EQ(plc.word(row.area, row.firstWord + row.expected.size()), 0xBEEF);
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty()) << list.items[0].item.lastError.toStdString();
    EXPECT_TRUE(list.device.lastError.isEmpty());
    EXPECT_EQ(list.items[0].values.value(Value), QString::fromUtf8(row.value));
    expectLockBalancedBeforeClose(1);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, WriteEveryType,
    ::testing::Values(WriteCase{"Int16", "DM200", Int16, "-42", 'D', 200, {0xFFD6}},
                      WriteCase{"Int16Zero", "DM200", Int16, "-0", 'D', 200, {0x0000}},
                      WriteCase{"Int32", "HR10", Int32, "-2", 'H', 10, {0xFFFE, 0xFFFF}},
                      WriteCase{"Int64", "AR0", Int64, "-1", 'A', 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                      WriteCase{"UInt16", "LR1", UInt16, "65535", 'L', 1, {0xFFFF}},
                      WriteCase{"UInt32", "TC2", UInt32, "123456", 'T', 2, {0xE240, 0x0001}},
                      WriteCase{"UInt64", "DM300", UInt64, "18446744073709551615", 'D', 300,
                                {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}},
                      WriteCase{"Bcd16", "DM4", Bcd16, "1234", 'D', 4, {0x1234}},
                      WriteCase{"Bcd32", "DM5", Bcd32, "12345678", 'D', 5, {0x5678, 0x1234}},
                      WriteCase{"Bcd64", "DM8", Bcd64, "1000200030004", 'D', 8, {0x0004, 0x0003, 0x0002, 0x0001}},
                      WriteCase{"Real", "DM20", Real, "-1.5", 'D', 20, {0x0000, 0xBFC0}},
                      WriteCase{"RealZero", "DM20", Real, "0.0", 'D', 20, {0x0000, 0x0000}},
                      WriteCase{"LongReal", "DM30", LongReal, "1", 'D', 30, {0x0000, 0x0000, 0x0000, 0x3FF0}},
                      WriteCase{"Word", "SR7", Word, "10", 'R', 7, {0x000A}},
                      WriteCase{"DoubleWord", "DM3", DoubleWord, "65536", 'D', 3, {0x0000, 0x0001}},
                      WriteCase{"QuadWord", "SR9", QuadWord, "1", 'R', 9, {0x0001, 0x0000, 0x0000, 0x0000}},
                      WriteCase{"Ascii", "DM40", Ascii, "ABC", 'D', 40, {0x4241, 0x0043}},
                      WriteCase{"AsciiControl", "DM40", Ascii, "\nB", 'D', 40, {0x420A}},
                      WriteCase{"String16", "#3", String16, "1010", '#', 3, {0x000A}}), RowName());

TEST_F(PluginFixture, BitWriteChangesOnlyItsBit)
{
    plc.setWord('H', 10, 0xF0F0);
    LogList list = deviceList({makeItem("HR10.0", Bool, "1"), makeItem("HR10.4", Bool, "0"),
                               makeItem("HR10.5", Bool, "1")});
    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_EQ(plc.word('H', 10), 0xF0F1 & ~0x0010);
    // Each bit is a read of its one word, then the write of the whole word.
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 6);
    EXPECT_EQ(commands[0], "@00RH001000015A*\r");
    EXPECT_TRUE(commands[1].startsWith("@00WH0010F0F1"));
    for (const DataItem &item : list.items)
        EXPECT_TRUE(item.item.lastError.isEmpty());
    expectLockBalancedBeforeClose(1);
}

TEST_F(PluginFixture, BitValueOtherThanZeroOrOneIsRefusedBeforeSending)
{
    plc.setWord('D', 1, 0xFFFF);
    const char *refused[] = {"2", "-1", "", "abc", "true", " 1", "01"};
    QList<DataItem> items;
    for (const char *value : refused)
        items.append(makeItem("DM1.3", Bool, value));
    items.append(makeItem("DM1.0", Bool, "0"));
    LogList list = deviceList(items);

    EXPECT_EQ(plugin->writeData(&list), 1);
    for (int i = 0; i < int(std::size(refused)); ++i) {
        EXPECT_EQ(list.items[i].values.value(Value), "0") << refused[i];
        EXPECT_EQ(list.items[i].item.lastError, "System: Invalid boolean value") << refused[i];
    }
    EXPECT_EQ(plc.word('D', 1), 0xFFFE); // only the last, valid item changed the word
    EXPECT_EQ(itemCommandCount(), 2);
    EXPECT_EQ(logTexts().count("Invalid value"), int(std::size(refused)));
}

TEST_F(PluginFixture, RefusedValuesAreMarkedAndNeverSent)
{
    struct Refusal {
        const char *address;
        int dataType;
        const char *value;
        const char *error;
    };
    const Refusal rows[] = {
        {"DM1", Int16, "abc", "System: Data provided  invalid"},
        {"DM1", Int16, "70000", "System: Type size exceeded"},
        {"DM1", Word, "FF", "System: Type size exceeded"},
        {"QQ1", Int16, "5", "System: Address is invalid "},
        {"DM1", NotRead, "5", "System: Data provided  invalid"},
        {"DM1.16", Bool, "1", "System: Address is invalid "},
    };
    QList<DataItem> items;
    for (const Refusal &row : rows)
        items.append(makeItem(row.address, row.dataType, row.value));
    LogList list = deviceList(items);

    EXPECT_EQ(plugin->writeData(&list), 1);
    for (int i = 0; i < int(std::size(rows)); ++i)
        EXPECT_EQ(list.items[i].item.lastError, QString::fromUtf8(rows[i].error)) << rows[i].address << " " << rows[i].value;
    EXPECT_EQ(itemCommandCount(), 0);
    EXPECT_EQ(plc.word('D', 1), 0);
}

TEST_F(PluginFixture, PlcRefusalsOfWritesReachTheItem)
{
    SimulatedPlc::Behaviour runMode;
    runMode.endCode = "01";
    plc.setBehaviourFor(FirstItemCommand, runMode);     // the word write
    plc.setBehaviourFor(FirstItemCommand + 1, runMode); // the read of the first bit's word
    plc.setBehaviourFor(FirstItemCommand + 3, runMode); // the write of the second bit's word
    LogList list = deviceList({makeItem("DM1", Int16, "5"), makeItem("DM2.1", Bool, "1"),
                               makeItem("DM3.1", Bool, "1")});
    const QString refusal = " PLC: Execution was not possible because the PLC is in RUN mode. Change the PLC mode.";

    EXPECT_EQ(plugin->writeData(&list), 1);
    for (const DataItem &item : list.items)
        EXPECT_EQ(item.item.lastError, refusal) << item.item.name.toStdString();
    EXPECT_EQ(itemCommandCount(), 4); // no write after the failed read of DM2
    EXPECT_TRUE(logged("Error writing DM1 Res: " + refusal));
    EXPECT_TRUE(logged("Error writing DM2.1 Response: " + refusal));
}

TEST_F(PluginFixture, WriteTimeoutEndsTheCallButReportsItDone)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 1, silent);
    LogList list = deviceList({makeItem("DM1", Int16, "1"), makeItem("DM2", Int16, "2"),
                               makeItem("DM3", Int16, "3")}, "300");

    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_EQ(list.device.lastError, WriteUnconfirmed);
    EXPECT_EQ(plc.word('D', 1), 1);
    EXPECT_EQ(plc.word('D', 3), 0);
    EXPECT_EQ(itemCommandCount(), 2);
    // Each item says what became of it: a host that looks at items must not
    // take the unconfirmed and the unsent for written.
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_EQ(list.items[1].item.lastError, "Timeout: write not confirmed");
    EXPECT_EQ(list.items[2].item.lastError, "Not written: the call ended at a time-out");
    EXPECT_TRUE(logged("HostLink serial timeouted while waiting for read data. Timeout time: 300ms"));
    expectLockBalancedBeforeClose(1);
}

TEST_F(PluginFixture, BitWordReadTimeoutFailsTheCall)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand, silent);
    LogList list = deviceList({makeItem("DM1.1", Bool, "1"), makeItem("DM2", Int16, "2")}, "300");

    EXPECT_EQ(plugin->writeData(&list), 0);
    EXPECT_EQ(list.device.lastError, NothingCameBack);
    EXPECT_EQ(itemCommandCount(), 1);
    for (const DataItem &item : list.items)
        EXPECT_EQ(item.item.lastError, "Not written: the call ended at a time-out") << item.item.name.toStdString();
    expectLockBalancedBeforeClose(1);
}

TEST_F(PluginFixture, WriteToUnusablePortLogsTheCause)
{
    LogList list = deviceList({makeItem("DM1", Int16, "1")});
    list.device.properties["serial_port"] = "hostlink-no-such-line";
    EXPECT_EQ(plugin->writeData(&list), 0);
    EXPECT_EQ(list.device.lastError, "Error initializing serial port");
    EXPECT_TRUE(logged("Error 2 from open: No such file or directory"));
    EXPECT_TRUE(logged("Unlocking peripheral hostlink-no-such-line"));
    EXPECT_EQ(HostMonitor::heldLocks("hostlink-no-such-line"), 0);
}

TEST_F(PluginFixture, EmptyWriteListOpensAndReleasesTheLine)
{
    LogList list = deviceList({});
    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_TRUE(logged("Writing to plc Slave ID: 0"));
    EXPECT_FALSE(logTexts().join('\n').contains("Read: Serial connected:"));
    expectLockBalancedBeforeClose(1);
}

// The lines of each item, exactly, in order: its own line, then one line per
// frame as the PLC received it; a new line's first frames are the status
// read that learns the echo and the marker.
TEST_F(PluginFixture, WriteLogsEveryItemAndEveryFrameSent)
{
    LogList list = deviceList({makeItem("DM1", Int16, "-5"), makeItem("DM2.1", Bool, "1")});
    ASSERT_EQ(plugin->writeData(&list), 1);

    const QList<QByteArray> frames = itemCommands();
    ASSERT_EQ(frames.size(), 3);
    EXPECT_TRUE(frames[0].startsWith("@00WD0001FFFB"));
    EXPECT_TRUE(frames[1].startsWith("@00RD00020001"));
    EXPECT_TRUE(frames[2].startsWith("@00WD00020002"));
    const QStringList lines = logTexts();
    const int first = lines.indexOf("Writing to plc Slave ID: 0") + 1;
    ASSERT_GT(first, 0);
    EXPECT_EQ(lines.mid(first), (QStringList{"Writing item DM1 Memory: DM1 Value: -5 Data type: Signed 16 bits Integer",
                                             "Reading the status to learn whether the line echoes: " +
                                                 QString::fromLatin1(plc.commands().at(0)),
                                             "The line hands no command back",
                                             "Sending sync marker: " + QString::fromLatin1(plc.commands().at(1)),
                                             "Sending write command:" + QString::fromLatin1(frames[0]),
                                             "Writing item DM2.1 Memory: DM2.1 Value: 1 Data type: Bit",
                                             "Sending write command:" + QString::fromLatin1(frames[1]),
                                             "Sending write command:" + QString::fromLatin1(frames[2])}));
}

// The "data_type" text is read as a decimal number, with what QString
// accepts around the digits: " 0" is a bit item.
TEST_F(PluginFixture, WriteDataTypeTextIsReadAsADecimalNumber)
{
    DataItem word = makeItem("DM1", Int16, "-5");
    word.item.properties["data_type"] = "01";
    DataItem bit = makeItem("DM2.3", Bool, "1");
    bit.item.properties["data_type"] = " 0"; // names no type: refused, nothing sent
    LogList list = deviceList({word, bit});

    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_EQ(plc.word('D', 1), 0xFFFB);
    EXPECT_EQ(plc.word('D', 2), 0x0000);
    EXPECT_EQ(list.items[1].item.lastError, "System: Data provided  invalid");
    EXPECT_EQ(itemCommandCount(), 1);
}

TEST_F(PluginFixture, WriteThenReadBackEveryWord)
{
    LogList write = deviceList({makeItem("DM500", Int32, "-123456"), makeItem("DM502", Real, "123.456"),
                                makeItem("DM504.7", Bool, "1")});
    ASSERT_EQ(plugin->writeData(&write), 1);
    LogList read = deviceList({makeItem("DM500", Int32), makeItem("DM502", Real), makeItem("DM504.7", Bool),
                               makeItem("DM504.6", Bool)});
    ASSERT_EQ(plugin->readData(&read), 1) << read.device.lastError.toStdString() << logTexts().join("\n").toStdString();
    EXPECT_EQ(read.items[0].values.value(Value), "-123456");
    EXPECT_EQ(read.items[1].values.value(Value), "123.456");
    EXPECT_EQ(read.items[2].values.value(Value), "1");
    EXPECT_EQ(read.items[3].values.value(Value), "0");
    expectLockBalancedBeforeClose(2);
}
