#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/markers.h"
#include "tests/support/rowname.h"

#include <QElapsedTimer>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

const QString Value = QStringLiteral("value");

QString valueOf(const DataItem &item)
{
    return item.values.value(Value);
}

struct ReadCase {
    const char *name;
    const char *address;
    int dataType;
    char area;
    int firstWord;
    QList<quint16> words; // from the first word upwards
    const char *expected;
};

// Rows print by name, in failure messages and wherever gtest lists them.
void PrintTo(const ReadCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadEveryType : public PluginFixture, public ::testing::WithParamInterface<ReadCase>
{
};

} // namespace

TEST_P(ReadEveryType, StoresThePlcValue)
{
    const ReadCase &row = GetParam();
    for (int i = 0; i < row.words.size(); ++i)
        plc.setWord(row.area, row.firstWord + i, row.words[i]);
    LogList list = deviceList({makeItem(row.address, row.dataType)});

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), QString::fromUtf8(row.expected));
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_TRUE(list.device.lastError.isEmpty());
    expectLockBalancedBeforeClose(1);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, ReadEveryType,
    ::testing::Values(
        ReadCase{"Int16", "DM100", Int16, 'D', 100, {0xFFD6}, "-42"},
        ReadCase{"Int32", "D200", Int32, 'D', 200, {0xFFFE, 0xFFFF}, "-2"},
        ReadCase{"Int64", "HR7", Int64, 'H', 7, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, "-1"},
        ReadCase{"UInt16", "AR3", UInt16, 'A', 3, {0xFFFF}, "65535"},
        ReadCase{"UInt32", "LR10", UInt32, 'L', 10, {0xE240, 0x0001}, "123456"},
        ReadCase{"UInt64", "DM9996", UInt64, 'D', 9996, {0x0001, 0x0000, 0x0000, 0x8000}, "9223372036854775809"},
        ReadCase{"Bcd16", "TC5", Bcd16, 'T', 5, {0x1234}, "1234"},
        ReadCase{"Bcd32", "DM20", Bcd32, 'D', 20, {0x5678, 0x1234}, "12345678"},
        ReadCase{"Bcd64", "DM30", Bcd64, 'D', 30, {0x0004, 0x0003, 0x0002, 0x0001}, "0001000200030004"},
        ReadCase{"Real", "DM40", Real, 'D', 40, {0x0FDB, 0xC049}, "-3.1415927"},
        ReadCase{"LongReal", "DM50", LongReal, 'D', 50, {0x2D18, 0x5444, 0x21FB, 0x4009}, "3.141592653589793"},
        ReadCase{"Word", "SR12", Word, 'R', 12, {0x00FF}, "255"},
        ReadCase{"DoubleWord", "DM2", DoubleWord, 'D', 2, {0x0000, 0x0001}, "65536"},
        ReadCase{"QuadWord", "IR4", QuadWord, 'R', 4, {0x0001, 0x0000, 0x0000, 0x0000}, "1"},
        ReadCase{"Ascii", "DM60", Ascii, 'D', 60, {0x4142}, "BA"},
        ReadCase{"String16", "#8", String16, '#', 8, {0x0005}, "0000000000000101"},
        ReadCase{"BitSet", "HR5.3", Bool, 'H', 5, {0x0008}, "1"},
        ReadCase{"BitClear", "HR5.2", Bool, 'H', 5, {0x0008}, "0"},
        ReadCase{"BitFifteen", "$9.15", Bool, '$', 9, {0x8000}, "1"},
        ReadCase{"WordAsBitZero", "%1", Bool, '%', 1, {0x0001}, "1"}), RowName());

TEST_F(PluginFixture, ReadSendsOneCommandPerItemInOrder)
{
    plc.setWord('D', 100, 7);
    plc.setWord('H', 5, 0x0008);
    LogList list = deviceList({makeItem("DM100", Int16), makeItem("HR5.3", Bool)});
    list.device.slaveId = "0";

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(itemCommands(), (QList<QByteArray>{"@00RD0100000156*\r", "@00RH000500015E*\r"}));
    EXPECT_EQ(valueOf(list.items[0]), "7");
    EXPECT_EQ(valueOf(list.items[1]), "1");
    EXPECT_TRUE(logged("Reading from plc Slave ID: 0"));
    EXPECT_TRUE(logged("Reading item DM100 Memory: DM100 Data type: Signed 16 bits Integer"));
    EXPECT_TRUE(logged("Sending read command:@00RD0100000156*\r"));
}

// The "data_type" text is read as a decimal number, with what QString
// accepts around the digits.
TEST_F(PluginFixture, ReadDataTypeTextIsReadAsADecimalNumber)
{
    plc.setWord('D', 1, 0xFFFF);
    DataItem leadingZero = makeItem("DM1", Int16);
    leadingZero.item.properties["data_type"] = "01";
    DataItem blanks = makeItem("DM1", Int16);
    blanks.item.properties["data_type"] = " 4 "; // names no type: refused, nothing sent
    DataItem notRead = makeItem("DM1", Int16);
    notRead.item.properties["data_type"] = "019";
    LogList list = deviceList({leadingZero, blanks, notRead});

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "-1");
    EXPECT_FALSE(list.items[1].values.contains("value"));
    EXPECT_EQ(list.items[1].item.lastError, "System: Data provided  invalid");
    EXPECT_FALSE(list.items[2].values.contains("value"));
    EXPECT_EQ(itemCommandCount(), 1);
}

TEST_F(PluginFixture, PortGivenWithoutDevFolderIsFound)
{
    plc.setWord('D', 1, 1);
    LogList list = deviceList({makeItem("DM1", Int16)});
    list.device.properties["serial_port"] = plc.devicePath().mid(int(strlen("/dev/")));
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "1");
}

TEST_F(PluginFixture, EmptyListOpensAndReleasesTheLine)
{
    LogList list = deviceList({});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(itemCommandCount(), 0);
    const QStringList lines = logTexts();
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(lines[0], "Locking peripheral " + plc.devicePath());
    EXPECT_EQ(lines[1], " Attempting serial connectionUSER SETTINGS: port: " + plc.devicePath() +
                            " baudrate: 9600 parity: E dataBits: 7 stopBits: 2");
    EXPECT_EQ(lines[2], "Serial made");
    EXPECT_EQ(lines[3], "Read: Serial connected:trueSerial error :Serial timeout: false");
    EXPECT_EQ(lines[4], "Reading from plc Slave ID: 0");
    expectLockBalancedBeforeClose(1);
}

TEST_F(PluginFixture, UnusablePortFailsTheDeviceAndTouchesNoItem)
{
    LogList list = deviceList({makeItem("DM1", Int16, "old")});
    list.device.properties["serial_port"] = "/dev/hostlink-no-such-line";
    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, "Error initializing serial port");
    EXPECT_EQ(valueOf(list.items[0]), "old");
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_TRUE(logged("Read: Serial connected:falseSerial error :Error 2 from open: No such file "
                       "or directorySerial timeout: false"));
    EXPECT_TRUE(logged("Unlocking peripheral /dev/hostlink-no-such-line"));
    EXPECT_EQ(HostMonitor::heldLocks("/dev/hostlink-no-such-line"), 0);
    EXPECT_EQ(HostMonitor::lockEvents().size(), 2);
}

TEST_F(PluginFixture, RefusedAndPlcFailedItemsAreMarkedAndTheCycleGoesOn)
{
    plc.setWord('D', 3, 3);
    SimulatedPlc::Behaviour refused;
    refused.endCode = "15";
    plc.setBehaviourFor(FirstItemCommand, refused);
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc.setBehaviourFor(FirstItemCommand + 1, corrupt);
    LogList list = deviceList({makeItem("QQ100", Int16, "old"), makeItem("DM1", Int16, "old"),
                               makeItem("DM2", Int16, "old"), makeItem("DM3", Int16)});

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(list.items[0].item.lastError, "System: Address is invalid ");
    EXPECT_EQ(list.items[1].item.lastError,
              " PLC: An incorrect data area designation was made for READ or WRITE.");
    EXPECT_EQ(list.items[2].item.lastError, " PLC: FCS error.");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(valueOf(list.items[i]), "old") << i;
    EXPECT_EQ(valueOf(list.items[3]), "3");
    EXPECT_EQ(itemCommandCount(), 3); // nothing was sent for the refused address
    EXPECT_TRUE(list.device.lastError.isEmpty());
    EXPECT_TRUE(logged("Error creating Host Link command: System: Address is invalid "));
    EXPECT_TRUE(logged("Error reading DM1 Res:  PLC: An incorrect data area designation was made for READ or WRITE."));
}

TEST_F(PluginFixture, GoodAnswerKeepsAnEarlierItemError)
{
    plc.setWord('D', 1, 9);
    DataItem item = makeItem("DM1", Int16);
    item.item.lastError = "from an earlier call";
    LogList list = deviceList({item});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "9");
    EXPECT_EQ(list.items[0].item.lastError, "from an earlier call");
}

TEST_F(PluginFixture, NotReadItemsAreSkipped)
{
    plc.setWord('D', 2, 2);
    LogList list = deviceList({makeItem("DM1", NotRead, "old"), makeItem("DM2", Int16)});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "old");
    EXPECT_EQ(valueOf(list.items[1]), "2");
    EXPECT_EQ(itemCommandCount(), 1);
}

TEST_F(PluginFixture, SplitAnswersAreReassembled)
{
    SimulatedPlc::Behaviour split;
    split.pieces = 4;
    split.gapMs = 30;
    plc.setBehaviour(split);
    plc.setWord('D', 10, 0x1234);
    plc.setWord('D', 11, 0x5678);
    LogList list = deviceList({makeItem("DM10", UInt32)});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), QString::number(0x56781234u));
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
}

TEST_F(PluginFixture, TimeoutOnThirdOfFiveEndsTheCall)
{
    for (int i = 0; i < 5; ++i)
        plc.setWord('D', i, quint16(10 + i));
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 2, silent);
    QList<DataItem> items;
    for (int i = 0; i < 5; ++i)
        items.append(makeItem(QStringLiteral("DM%1").arg(i), Int16, "old"));
    LogList list = deviceList(items, "300");

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plugin->readData(&list), 0);
    const qint64 elapsed = clock.elapsed();
    EXPECT_GE(elapsed, 300);
    EXPECT_LT(elapsed, 1300);
    EXPECT_EQ(valueOf(list.items[0]), "10");
    EXPECT_EQ(valueOf(list.items[1]), "11");
    for (int i = 2; i < 5; ++i) {
        EXPECT_EQ(valueOf(list.items[i]), "old") << i;
        EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << i;
    }
    EXPECT_EQ(list.device.lastError, NothingCameBack);
    EXPECT_EQ(itemCommandCount(), 3);
    EXPECT_TRUE(logged("HostLink serial timeouted while waiting for read data. Timeout time: 300ms"));
    expectLockBalancedBeforeClose(1);
}

// A time-out that is unset or no number must still wait, and the log must
// tell the wait that happened.
TEST_F(PluginFixture, UnusableTimeoutPropertyWaitsTheDefault)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand, silent);
    LogList list = deviceList({makeItem("DM1", Int16)}, "abc");

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plugin->readData(&list), 0);
    // The wait; the line is given back as soon as a marker is back.
    EXPECT_GE(clock.elapsed(), 10000);
    EXPECT_LT(clock.elapsed(), 11500);
    EXPECT_TRUE(logged("HostLink serial timeouted while waiting for read data. Timeout time: 10000ms"));
}

// An answer later than the call's time-out comes while the call still holds
// the line, before the copy of its marker, and is dropped there.
TEST_F(PluginFixture, LateAnswerIsNeverTakenForTheNextOne)
{
    plc.setWord('D', 1, 111);
    plc.setWord('D', 2, 222);
    SimulatedPlc::Behaviour late;
    late.delayMs = 500;
    plc.setBehaviourFor(FirstItemCommand, late);
    LogList first = deviceList({makeItem("DM1", Int16)}, "200");
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plugin->readData(&first), 0);
    EXPECT_GE(clock.elapsed(), 500);
    EXPECT_LT(clock.elapsed(), 900);
    EXPECT_TRUE(logged("Discarded a frame that is not the answer: @00RD00006F26*\r"));

    LogList second = deviceList({makeItem("DM2", Int16)}, "200");
    EXPECT_EQ(plugin->readData(&second), 1);
    EXPECT_EQ(valueOf(second.items[0]), "222");
    EXPECT_EQ(markerCount(plc.commands()), 2) << "the first call's and the one of its end, none since";
}

TEST_F(PluginFixture, MissingPropertiesReadAsEmptyAndAreAdded)
{
    DataItem item;
    item.item.name = "bare";
    LogList list = deviceList({item});
    list.device.properties.remove("timeout");
    plc.setWord('D', 0, 5);
    // No address parses as area "" which is no area: refused, nothing sent.
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_TRUE(list.device.properties.contains("timeout"));
    EXPECT_TRUE(list.items[0].item.properties.contains("address"));
    EXPECT_TRUE(list.items[0].item.properties.contains("data_type"));
    EXPECT_EQ(list.items[0].item.lastError, "System: Data provided  invalid");
    EXPECT_EQ(itemCommandCount(), 0);
}

// Calls that open the line and send nothing hand it back as they found it,
// so the next caller's set-up of the same line is not refused.
TEST_F(PluginFixture, CallsThatSendNothingLeaveTheLineUsable)
{
    plc.setWord('D', 1, 9);
    for (int call = 0; call < 3; ++call) {
        LogList refused = deviceList({makeItem("QQ1", Int16)});
        EXPECT_EQ(plugin->readData(&refused), 1);
        EXPECT_TRUE(refused.device.lastError.isEmpty()) << refused.device.lastError.toStdString();
    }
    LogList list = deviceList({makeItem("DM1", Int16)});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "9");
    EXPECT_EQ(itemCommandCount(), 1);
}
