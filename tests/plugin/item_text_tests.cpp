// What the host's texts mean, end to end: a unit, an address, a type and a
// value name exactly one thing, or the item is refused and nothing is sent;
// areas go by the headers a real PLC knows; real values read back as the
// very value the PLC holds.

#include "pluginfixture.h"

#include "addressing/datatypes.h"

namespace {

const QString Value = QStringLiteral("value");
const QString AddressInvalidText = QStringLiteral("System: Address is invalid ");
const QString DataInvalidText = QStringLiteral("System: Data provided  invalid");

QString valueOf(const DataItem &item)
{
    return item.values.value(Value);
}

struct TextRow {
    const char *name;
    const char *text;
};

void PrintTo(const TextRow &row, std::ostream *out)
{
    *out << row.name;
}

class UnitText : public PluginFixture, public ::testing::WithParamInterface<TextRow>
{
};

} // namespace

// Anything but an empty unit or plain digits names no unit: every item is
// refused, nothing is sent, and the call still serves the list.
TEST_P(UnitText, ThatNamesNoUnitRefusesEveryItem)
{
    LogList reads = deviceList({makeItem("DM1", Int16), makeItem("DM2.3", Bool)});
    reads.device.slaveId = QString::fromLatin1(GetParam().text);
    LogList writes = deviceList({makeItem("DM1", Int16, "5"), makeItem("DM2.3", Bool, "1")});
    writes.device.slaveId = reads.device.slaveId;

    EXPECT_EQ(plugin->readData(&reads), 1);
    EXPECT_EQ(plugin->writeData(&writes), 1);
    for (const LogList *list : {&reads, &writes}) {
        EXPECT_TRUE(list->device.lastError.isEmpty());
        for (const DataItem &item : list->items)
            EXPECT_EQ(item.item.lastError, AddressInvalidText) << item.item.name.toStdString();
    }
    EXPECT_EQ(itemCommandCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, UnitText,
                         ::testing::Values(TextRow{"Letters", "abc"}, TextRow{"DigitThenLetter", "1a"},
                                           TextRow{"Blank", " 0"}, TextRow{"Sign", "+0"},
                                           TextRow{"Negative", "-1"}, TextRow{"AboveTheFrame", "100"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(PluginFixture, EmptyUnitIsUnitZeroAndLeadingZerosCount)
{
    plc.setWord('D', 1, 7);
    for (const char *unit : {"", "0", "000"}) {
        LogList list = deviceList({makeItem("DM1", Int16)});
        list.device.slaveId = QString::fromLatin1(unit);
        EXPECT_EQ(plugin->readData(&list), 1);
        EXPECT_EQ(valueOf(list.items[0]), "7") << "unit '" << unit << "'";
    }
    EXPECT_EQ(itemCommandCount(), 3);
}

namespace {

struct ItemRow {
    const char *name;
    const char *address;
    const char *dataType; // the item's "data_type" text
    const char *error;    // nullptr: served
};

void PrintTo(const ItemRow &row, std::ostream *out)
{
    *out << row.name;
}

class ItemText : public PluginFixture, public ::testing::WithParamInterface<ItemRow>
{
};

const ItemRow itemRows[] = {
    // Addresses that name no one place.
    {"BitWithLetters", "DM100.3x", "0", "System: Address is invalid "},
    {"BitOfLetters", "DM100.x", "0", "System: Address is invalid "},
    {"PointWithoutBit", "DM100.", "0", "System: Address is invalid "},
    {"NegativeBit", "DM100.-1", "0", "System: Address is invalid "},
    {"BitAbove15", "DM100.16", "0", "System: Address is invalid "},
    {"BitBeyond16Bits", "DM100.65536", "0", "System: Address is invalid "},
    {"LettersInTheWord", "DM1X2", "1", "System: Address is invalid "},
    {"WordBeforeTheArea", "100DM", "1", "System: Address is invalid "},
    {"DigitBeforeTheArea", "5DM100", "1", "System: Address is invalid "},
    {"AreaAlone", "DM", "1", "System: Address is invalid "},
    {"SecondPoint", "DM100.1.2", "0", "System: Address is invalid "},
    // Addresses that do.
    {"Plain", "DM100", "1", nullptr},
    {"LowerCaseWithZeros", "dm0100", "1", nullptr},
    {"Canonical", "D0100", "1", nullptr},
    {"TopBit", "DM100.15", "0", nullptr},
    {"BitWithZeros", "DM100.03", "0", nullptr},
    {"BoolWithoutBitIsBitZero", "DM100", "0", nullptr},
    {"WordItemIgnoresABitPart", "DM100.16", "1", nullptr},
    // Type texts.
    {"TypeWithLeadingZero", "DM100", "01", nullptr},
    {"TypeZeroZeroIsBool", "DM100", "00", nullptr},
    {"TypeWithLetter", "DM100", "1x", "System: Data provided  invalid"},
    {"TypeEmpty", "DM100", "", "System: Data provided  invalid"},
    {"TypeWithBlank", "DM100", " 1", "System: Data provided  invalid"},
    {"TypeNegative", "DM100", "-1", "System: Data provided  invalid"},
    {"Type15HasNoSize", "DM100", "15", "System: Data provided  invalid"},
    {"Type16HasNoSize", "DM100", "16", "System: Data provided  invalid"},
    {"Type20HasNoSize", "DM100", "20", "System: Data provided  invalid"},
};

} // namespace

TEST_P(ItemText, IsServedOrRefusedBeforeAnythingIsSent)
{
    const ItemRow &row = GetParam();
    plc.setWord('D', 100, 0x8009);
    DataItem item = makeItem(QString::fromLatin1(row.address), Int16, "old");
    item.item.properties["data_type"] = QString::fromLatin1(row.dataType);
    LogList list = deviceList({item});

    EXPECT_EQ(plugin->readData(&list), 1);
    if (row.error) {
        EXPECT_EQ(list.items[0].item.lastError, QString::fromLatin1(row.error));
        EXPECT_EQ(valueOf(list.items[0]), "old");
        EXPECT_EQ(itemCommandCount(), 0);
    } else {
        EXPECT_TRUE(list.items[0].item.lastError.isEmpty()) << list.items[0].item.lastError.toStdString();
        EXPECT_NE(valueOf(list.items[0]), "old");
        EXPECT_EQ(itemCommandCount(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, ItemText, ::testing::ValuesIn(itemRows),
                         [](const auto &info) { return std::string(info.param.name); });

// Bits are refused as reads refuse them: a bit above 15 is in no word.
TEST_F(PluginFixture, BitWritesAboveBit15AreRefused)
{
    LogList list = deviceList({makeItem("DM100.16", Bool, "1"), makeItem("DM100.65536", Bool, "1")});
    EXPECT_EQ(plugin->writeData(&list), 1);
    for (const DataItem &item : list.items)
        EXPECT_EQ(item.item.lastError, AddressInvalidText);
    EXPECT_EQ(itemCommandCount(), 0);
}

namespace {

// The last word a command names: from a read's count, or a write's data.
int lastWordNamed(const QByteArray &command)
{
    const int first = command.mid(5, 4).toInt();
    const int words = command.at(3) == 'R' ? command.mid(9, 4).toInt() : (command.size() - 13) / 4;
    return first + words - 1;
}

struct AreaEndRow {
    const char *name;
    const char *blockWords; // for reads; writes take up to 29
    int commands;           // that the served items take
};

void PrintTo(const AreaEndRow &row, std::ostream *out)
{
    *out << row.name;
}

class AreaEnd : public PluginFixture, public ::testing::WithParamInterface<AreaEndRow>
{
protected:
    void expectNoWordPastTheEnd()
    {
        for (const QByteArray &command : itemCommands())
            EXPECT_LE(lastWordNamed(command), 9999) << command.constData();
        EXPECT_EQ(itemCommandCount(), GetParam().commands);
    }
};

} // namespace

// An item whose words would run past word 9999 names no place of the area:
// it is refused as any bad address is, alone or among others in one block,
// and nothing is sent for it. Items that end at word 9999 are served.
TEST_P(AreaEnd, ReadsPastTheLastWordAreRefused)
{
    plc.setWord('D', 9998, 0x0102);
    plc.setWord('D', 9999, 0x0304);
    LogList list = deviceList({makeItem("DM9999", Int32, "old"), makeItem("DM9998", Int32),
                               makeItem("DM9997", LongReal, "old"), makeItem("DM9999", Int16)});
    list.device.properties["read_block_words"] = QString::fromLatin1(GetParam().blockWords);

    EXPECT_EQ(plugin->readData(&list), 1);
    for (const int refused : {0, 2}) {
        EXPECT_EQ(list.items[refused].item.lastError, AddressInvalidText) << refused;
        EXPECT_EQ(valueOf(list.items[refused]), "old") << refused;
    }
    EXPECT_EQ(valueOf(list.items[1]), QString::number(0x03040102));
    EXPECT_EQ(valueOf(list.items[3]), QString::number(0x0304));
    EXPECT_TRUE(logged("Error creating Host Link command: " + AddressInvalidText));
    expectNoWordPastTheEnd();
}

TEST_P(AreaEnd, WritesPastTheLastWordAreRefused)
{
    LogList list = deviceList({makeItem("DM9998", Int16, "6"), makeItem("DM9999", Int16, "7"),
                               makeItem("DM9999", Int32, "5"), makeItem("DM9998", Int64, "5"),
                               makeItem("DM9997", LongReal, "1"), makeItem("DM9999", Ascii, "ABC")});
    list.device.properties["write_block_words"] = QString::fromLatin1(GetParam().blockWords);

    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_TRUE(list.items[1].item.lastError.isEmpty());
    for (int refused = 2; refused < list.items.size(); ++refused)
        EXPECT_EQ(list.items[refused].item.lastError, AddressInvalidText) << refused;
    EXPECT_EQ(plc.word('D', 9997), 0);
    EXPECT_EQ(plc.word('D', 9998), 6);
    EXPECT_EQ(plc.word('D', 9999), 7);
    expectNoWordPastTheEnd();
}

INSTANTIATE_TEST_SUITE_P(Rows, AreaEnd,
                         ::testing::Values(AreaEndRow{"OneItemACommand", "1", 2},
                                           AreaEndRow{"InBlocks", "29", 1}),
                         [](const auto &info) { return std::string(info.param.name); });

namespace {

struct AreaRow {
    const char *name;
    const char *address;
    char area;
    const char *header;
    bool served;
};

void PrintTo(const AreaRow &row, std::ostream *out)
{
    *out << row.name;
}

class AreaHeader : public PluginFixture, public ::testing::WithParamInterface<AreaRow>
{
};

} // namespace

// AR and the timers' and counters' present values go by RJ/WJ and RC/WC,
// and CIO by RR/WR, the commands a real PLC has; FX keeps RX/WX, which a
// real PLC answers "IC", and the item says so.
TEST_P(AreaHeader, ReadAndWrittenWithTheHeaderARealPlcKnows)
{
    const AreaRow &row = GetParam();
    plc.setWord(row.area, 3, 0x1234);
    LogList read = deviceList({makeItem(QString::fromLatin1(row.address), Word)});
    LogList write = deviceList({makeItem(QString::fromLatin1(row.address), Word, "4321")});

    EXPECT_EQ(plugin->readData(&read), 1);
    EXPECT_EQ(plugin->writeData(&write), 1);
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 2), QByteArray("R") + row.header);
    EXPECT_EQ(commands[1].mid(3, 2), QByteArray("W") + row.header);
    if (row.served) {
        EXPECT_EQ(valueOf(read.items[0]), "4660");
        EXPECT_EQ(plc.word(row.area, 3), 4321);
        EXPECT_TRUE(write.items[0].item.lastError.isEmpty());
    } else {
        EXPECT_EQ(read.items[0].item.lastError, " PLC: Instruction not found.");
        EXPECT_EQ(write.items[0].item.lastError, " PLC: Instruction not found.");
        EXPECT_EQ(plc.word(row.area, 3), 0x1234);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AreaHeader,
                         ::testing::Values(AreaRow{"AR", "AR3", 'A', "J", true}, AreaRow{"A", "A3", 'A', "J", true},
                                           AreaRow{"TC", "TC3", 'T', "C", true}, AreaRow{"T", "T3", 'T', "C", true},
                                           AreaRow{"HR", "HR3", 'H', "H", true},
                                           AreaRow{"CIO", "CIO3", 'R', "R", true},
                                           AreaRow{"FX", "FX3", 'X', "X", false}),
                         [](const auto &info) { return std::string(info.param.name); });

// A CIO bit is written as any other bit: its word read with RR, the word
// written back with WR, the other fifteen bits as the PLC held them.
TEST_F(PluginFixture, CioWordReadAndBitWrittenWithRrAndWrOnly)
{
    plc.setWord('R', 5, 0x8001);
    plc.setWord('R', 6, 0x0101);
    LogList read = deviceList({makeItem("CIO5", Int16)});
    LogList write = deviceList({makeItem("CIO6.3", Bool, "1"), makeItem("ci6.8", Bool, "0")});

    EXPECT_EQ(plugin->readData(&read), 1);
    EXPECT_EQ(plugin->writeData(&write), 1);
    EXPECT_EQ(valueOf(read.items[0]), "-32767");
    for (const DataItem &item : write.items)
        EXPECT_TRUE(item.item.lastError.isEmpty()) << item.item.lastError.toStdString();
    EXPECT_EQ(plc.word('R', 6), 0x0009);
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 5);
    EXPECT_EQ(commands[0], "@00RR0005000144*\r");
    EXPECT_EQ(commands[1], "@00RR0006000147*\r");
    EXPECT_EQ(commands[2], "@00WR000601094B*\r");
    EXPECT_EQ(commands[3], "@00RR0006000147*\r");
    EXPECT_EQ(commands[4], "@00WR000600094A*\r");
}

namespace {

struct RealRow {
    const char *name;
    int dataType;
    const char *written;
    const char *readBack;
};

void PrintTo(const RealRow &row, std::ostream *out)
{
    *out << row.name;
}

class RealValue : public PluginFixture, public ::testing::WithParamInterface<RealRow>
{
};

} // namespace

// What is read back is the value the PLC holds, in as few digits as hold it.
TEST_P(RealValue, ReadsBackAsTheValueWritten)
{
    const RealRow &row = GetParam();
    LogList write = deviceList({makeItem("DM10", row.dataType, QString::fromLatin1(row.written))});
    ASSERT_EQ(plugin->writeData(&write), 1);
    ASSERT_TRUE(write.items[0].item.lastError.isEmpty()) << write.items[0].item.lastError.toStdString();
    LogList read = deviceList({makeItem("DM10", row.dataType)});
    ASSERT_EQ(plugin->readData(&read), 1);
    EXPECT_EQ(valueOf(read.items[0]), QString::fromLatin1(row.readBack));

    // And what was read writes the same words again.
    const quint16 low = plc.word('D', 10);
    LogList again = deviceList({makeItem("DM10", row.dataType, valueOf(read.items[0]))});
    ASSERT_EQ(plugin->writeData(&again), 1);
    EXPECT_EQ(plc.word('D', 10), low);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, RealValue,
    ::testing::Values(RealRow{"SixDigitsAsToday", Real, "3.14159", "3.14159"},
                      RealRow{"SevenDigits", Real, "1234567", "1234567"},
                      RealRow{"Largest24BitInteger", Real, "16777215", "16777215"},
                      RealRow{"Pi", Real, "3.14159265", "3.1415927"},
                      RealRow{"Tenth", Real, "0.1", "0.1"},
                      RealRow{"Small", Real, ".000001", "1e-06"},
                      RealRow{"NegativeZero", Real, "-0", "-0"},
                      RealRow{"RoundsToTheLargest", Real, "340282350000000000000000000000000000000", "3.4028235e+38"},
                      RealRow{"LargestWithExponent", Real, "3.4028235e38", "3.4028235e+38"},
                      RealRow{"LongTwoTo53", LongReal, "9007199254740992", "9007199254740992"},
                      RealRow{"LongPi", LongReal, "3.141592653589793", "3.141592653589793"},
                      RealRow{"LongNegativeZero", LongReal, "-0", "-0"}),
    [](const auto &info) { return std::string(info.param.name); });

// "@" through "*" at most 131 characters: 58 characters of text are the most
// one write takes; one more is refused before anything is sent.
TEST_F(PluginFixture, WriteLongerThanOneFrameIsRefused)
{
    LogList list = deviceList({makeItem("DM10", Ascii, QString(58, QLatin1Char('A'))),
                               makeItem("DM50", Ascii, QString(59, QLatin1Char('B')))});
    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_EQ(plc.word('D', 10 + 28), 0x4141);
    EXPECT_EQ(list.items[1].item.lastError, DataInvalidText);
    EXPECT_EQ(plc.word('D', 50), 0);
    EXPECT_EQ(itemCommandCount(), 1);
}
