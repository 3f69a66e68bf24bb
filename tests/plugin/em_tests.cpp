// EM items through the loaded plugin against the simulated PLC, whose banks
// 0 to C each hold words of their own: reads, writes, spans, longer reads,
// block writes and bits stay in their bank, and a bank the PLC lacks is
// its refusal.

#include "pluginfixture.h"

#include "addressing/datatypes.h"

#include <string>

namespace {

const QString Value = QStringLiteral("value");
const QString ReadBlockWords = QStringLiteral("read_block_words");
const QString WriteBlockWords = QStringLiteral("write_block_words");
const char MissingBank[] = " PLC: An incorrect data area designation was made for READ or WRITE.";

// Different in every word of every bank, so that a word taken from the
// wrong bank or place shows.
quint16 pattern(int bank, int word)
{
    return quint16(unsigned(word) * 40503u + unsigned(bank) * 7919u + 0x4142u);
}

struct BankRow {
    const char *name;
    int bank;
    int otherBank; // filled as well, and never to be touched
};

void PrintTo(const BankRow &row, std::ostream *out)
{
    *out << row.name;
}

class EmBanks : public PluginFixture
{
protected:
    LogList call(const QList<DataItem> &items, bool write, const QString &blockWords = QStringLiteral("1"))
    {
        LogList list = deviceList(items);
        list.device.properties[write ? WriteBlockWords : ReadBlockWords] = blockWords;
        lastResult = write ? plugin->writeData(&list) : plugin->readData(&list);
        return list;
    }

    void fill(int bank, int first, int count)
    {
        for (int word = first; word < first + count; ++word)
            plc.setWord('E', word, pattern(bank, word), bank);
    }

    // What the items sent from command `from` on, the delimiters that ask
    // for the next frame of a longer answer left out.
    QList<QByteArray> commandsFrom(int from) const
    {
        QList<QByteArray> commands;
        for (const QByteArray &piece : itemCommands().mid(from)) {
            if (piece != "\r")
                commands.append(piece);
        }
        return commands;
    }

    int lastResult = -1;
};

class EmBank : public EmBanks, public ::testing::WithParamInterface<BankRow>
{
protected:
    QString address(int word) const
    {
        return QStringLiteral("E%1_%2").arg(GetParam().bank, 0, 16).arg(word);
    }
    // How each command of the bank goes on after the unit: "RE0C", "WE00".
    QByteArray head(char direction) const
    {
        const QByteArray bank = QByteArray::number(GetParam().bank, 16).toUpper().rightJustified(2, '0');
        return QByteArray(1, direction) + "E" + bank;
    }
};

} // namespace

TEST_P(EmBank, WritesAndReadsBackTheWordsOfItsBankAlone)
{
    const BankRow &row = GetParam();
    fill(row.otherBank, 100, 2);
    plc.setWord('D', 100, 0xBEEF);

    const LogList written = call({makeItem(address(100), Int32, "123456789")}, true);
    ASSERT_EQ(lastResult, 1);
    EXPECT_TRUE(written.items[0].item.lastError.isEmpty()) << written.items[0].item.lastError.toStdString();
    const LogList read = call({makeItem(address(100), Int32)}, false);

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(read.items[0].values.value(Value), "123456789");
    EXPECT_EQ(plc.word('E', 100, row.bank), 0xCD15);
    EXPECT_EQ(plc.word('E', 101, row.bank), 0x075B);
    EXPECT_EQ(plc.word('E', 100, row.otherBank), pattern(row.otherBank, 100));
    EXPECT_EQ(plc.word('D', 100), 0xBEEF);
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 8), head('W') + "0100");
    EXPECT_EQ(commands[1].mid(3, 12), head('R') + "01000002");
}

// One read of a hundred words comes in four frames (30, 31, 31 and 8
// words); forty neighbouring words go out in two frames (29 and 11).
TEST_P(EmBank, LongerReadsAndBlockWritesStayInItsBank)
{
    const BankRow &row = GetParam();
    fill(row.bank, 0, 100);
    fill(row.otherBank, 0, 300);
    QList<DataItem> reads;
    for (int word = 0; word < 100; ++word)
        reads.append(makeItem(address(word), Int16));

    const LogList read = call(reads, false, QStringLiteral("999"));

    EXPECT_EQ(lastResult, 1);
    ASSERT_EQ(commandsFrom(0).size(), 1);
    EXPECT_EQ(commandsFrom(0).at(0).mid(3, 12), head('R') + "00000100");
    EXPECT_EQ(itemCommands().count("\r"), 3) << "the host's delimiter after each frame but the last";
    for (int word = 0; word < 100; ++word)
        EXPECT_EQ(read.items[word].values.value(Value), QString::number(qint16(pattern(row.bank, word)))) << word;

    QList<DataItem> writes;
    for (int i = 0; i < 40; ++i)
        writes.append(makeItem(address(200 + i), Int16, QString::number(i * 1237 - 30000)));
    const int before = itemCommandCount();
    const LogList written = call(writes, true, QStringLiteral("29"));

    EXPECT_EQ(lastResult, 1);
    const QList<QByteArray> commands = commandsFrom(before);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 8), head('W') + "0200");
    EXPECT_EQ(commands[1].mid(3, 8), head('W') + "0229");
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(qint16(plc.word('E', 200 + i, row.bank)), i * 1237 - 30000) << i;
        EXPECT_EQ(plc.word('E', 200 + i, row.otherBank), pattern(row.otherBank, 200 + i)) << i;
        EXPECT_TRUE(written.items[i].item.lastError.isEmpty()) << i;
    }
}

// A bit is written by reading its word in its bank and writing it back
// there with that one bit changed.
TEST_P(EmBank, BitWriteChangesOneBitOfItsWordInItsBank)
{
    const BankRow &row = GetParam();
    plc.setWord('E', 7, 0x0101, row.bank);
    plc.setWord('E', 7, 0xF0F0, row.otherBank);

    const LogList list = call({makeItem(address(7) + ".3", Bool, "1")}, true);

    EXPECT_EQ(lastResult, 1);
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty()) << list.items[0].item.lastError.toStdString();
    EXPECT_EQ(plc.word('E', 7, row.bank), 0x0109);
    EXPECT_EQ(plc.word('E', 7, row.otherBank), 0xF0F0);
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 12), head('R') + "00070001");
    EXPECT_EQ(commands[1].mid(3, 12), head('W') + "00070109");
}

INSTANTIATE_TEST_SUITE_P(Plugin, EmBank,
                         ::testing::Values(BankRow{"Bank0", 0, 0xC}, BankRow{"BankC", 0xC, 0}),
                         [](const ::testing::TestParamInfo<BankRow> &info) { return std::string(info.param.name); });

// Neighbouring words of two banks are no neighbours: each bank is read and
// written by commands of its own.
TEST_F(EmBanks, ItemsOfTwoBanksNeverShareACommand)
{
    fill(0, 100, 2);
    fill(1, 100, 2);
    const LogList read = call({makeItem("E0_100", Int16), makeItem("E1_101", Int16), makeItem("E0_101", Int16)}, false,
                              QStringLiteral("30"));

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(read.items[0].values.value(Value), QString::number(qint16(pattern(0, 100))));
    EXPECT_EQ(read.items[1].values.value(Value), QString::number(qint16(pattern(1, 101))));
    EXPECT_EQ(read.items[2].values.value(Value), QString::number(qint16(pattern(0, 101))));
    QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 12), QByteArray("RE0001000002"));
    EXPECT_EQ(commands[1].mid(3, 12), QByteArray("RE0101010001"));

    const int before = itemCommandCount();
    call({makeItem("E0_100", Int16, "1"), makeItem("E1_101", Int16, "2")}, true, QStringLiteral("29"));

    EXPECT_EQ(lastResult, 1);
    commands = commandsFrom(before);
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].mid(3, 12), QByteArray("WE0001000001"));
    EXPECT_EQ(commands[1].mid(3, 12), QByteArray("WE0101010002"));
    EXPECT_EQ(plc.word('E', 101, 0), pattern(0, 101));
    EXPECT_EQ(plc.word('E', 100, 1), pattern(1, 100));
}

// Bank D is one the simulated PLC lacks, as a CS/CJ CPU does: the item
// gets the PLC's refusal, and the items beside it are served.
TEST_F(EmBanks, ABankThePlcLacksIsItsRefusalOnTheItem)
{
    plc.setWord('E', 5, 0x0042, 0xC);
    const LogList read = call({makeItem("ED_5", Int16), makeItem("EC_5", Int16)}, false);

    EXPECT_EQ(lastResult, 1);
    EXPECT_TRUE(read.device.lastError.isEmpty()) << read.device.lastError.toStdString();
    EXPECT_EQ(read.items[0].item.lastError, MissingBank);
    EXPECT_FALSE(read.items[0].values.contains(Value));
    EXPECT_EQ(read.items[1].values.value(Value), "66");

    const LogList written = call({makeItem("ed_5", Int16, "7"), makeItem("ED_5.1", Bool, "1")}, true);

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(written.items[0].item.lastError, MissingBank);
    EXPECT_EQ(written.items[1].item.lastError, MissingBank);
    EXPECT_EQ(plc.word('E', 5, 0xC), 0x0042);
}
