#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/rowname.h"

namespace {

const QString WriteBlockWords = QStringLiteral("write_block_words");
const QString NotConfirmed = QStringLiteral("Timeout: write not confirmed");
const QString NotWritten = QStringLiteral("Not written: the call ended at a time-out");

// The data words a write frame carries: "@", unit, header, beginning word,
// then four digits a word, FCS, "*", CR.
int wordsWritten(const QByteArray &frame)
{
    return (frame.size() - 13) / 4;
}

class BlockWrite : public PluginFixture
{
protected:
    LogList writeWith(const QList<DataItem> &items, const QString &blockWords, const QString &timeoutMs = "1000")
    {
        LogList list = deviceList(items, timeoutMs);
        list.device.properties[WriteBlockWordsKey()] = blockWords;
        lastResult = plugin->writeData(&list);
        return list;
    }
    static QString WriteBlockWordsKey() { return WriteBlockWords; }

    QList<quint16> words(char area, int first, int count) const
    {
        QList<quint16> result;
        for (int i = 0; i < count; ++i)
            result.append(plc.word(area, first + i));
        return result;
    }

    void clear(char area, int first, int count)
    {
        for (int i = 0; i < count; ++i)
            plc.setWord(area, first + i, 0);
    }

    int lastResult = -1;
};

QList<DataItem> fiftyWords()
{
    QList<DataItem> items;
    for (int i = 0; i < 50; ++i)
        items.append(makeItem("DM" + QString::number(100 + i), Int16, QString::number(i * 1237 - 30000)));
    return items;
}

} // namespace

// At the line's real speed, both ways: the longest frame must be waited
// for as long as it takes on the wire.
TEST_F(BlockWrite, FiftyNeighbouringWordsGoInTwoFrames)
{
    plc.setBaud(9600);
    plc.setPaceCommands(true);
    const LogList list = writeWith(fiftyWords(), "29");

    EXPECT_EQ(lastResult, 1);
    EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0].left(9), QByteArray("@00WD0100"));
    EXPECT_EQ(commands[0].size(), 129); // 128 characters to "*", then CR: a 30th word would pass 131
    EXPECT_EQ(wordsWritten(commands[0]), 29);
    EXPECT_EQ(commands[1].left(9), QByteArray("@00WD0129"));
    EXPECT_EQ(wordsWritten(commands[1]), 21);
    for (int i = 0; i < 50; ++i) {
        EXPECT_EQ(qint16(plc.word('D', 100 + i)), i * 1237 - 30000) << i;
        EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << i;
    }
    EXPECT_EQ(plc.word('D', 150), 0);
    EXPECT_EQ(logTexts().filter(QStringLiteral("Writing item DM")).size(), 50);
    expectLockBalancedBeforeClose(1);
}

struct LimitRow {
    const char *name;
    const char *text;
    int limit;
};

class BlockWriteLimit : public BlockWrite, public ::testing::WithParamInterface<LimitRow>
{
};

// Items of every width, with gaps, another area between them, an item
// refused before sending, bits and an Int64 wider than small limits: the
// memory ends as with one write per item, and no frame is longer than the
// limit allows.
TEST_P(BlockWriteLimit, MemoryIsThatOfOneWritePerItem)
{
    const QList<DataItem> items = {
        makeItem("DM10", Int16, "-2"),      makeItem("DM11", Int32, "-65536"), makeItem("DM13", Real, "1.5"),
        makeItem("DM15", Ascii, "ABCDE"),   makeItem("DM18", Bcd16, "1234"),   makeItem("DM19", Int64, "-3"),
        makeItem("DM23", Int16, "12345"),   makeItem("HR24", Int16, "7"),      makeItem("DM24", Word, "65535"),
        makeItem("DM25", Int16, "70000"),   makeItem("DM26", UInt16, "9"),     makeItem("DM27.3", Bool, "1"),
        makeItem("DM27.4", Bool, "1"),      makeItem("DM28", LongReal, "2"),   makeItem("DM40", QuadWord, "1"),
        makeItem("DM44", Int16, "1")};
    const LogList single = writeWith(items, "1");
    ASSERT_EQ(lastResult, 1);
    const QList<quint16> dm = words('D', 0, 50);
    const QList<quint16> hr = words('H', 0, 50);
    const int singleCommands = itemCommandCount();
    clear('D', 0, 50);
    clear('H', 0, 50);

    const LogList block = writeWith(items, QString::fromLatin1(GetParam().text));

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(words('D', 0, 50), dm);
    EXPECT_EQ(words('H', 0, 50), hr);
    for (int i = 0; i < items.size(); ++i)
        EXPECT_EQ(block.items[i].item.lastError, single.items[i].item.lastError) << i;
    EXPECT_FALSE(block.items[9].item.lastError.isEmpty()); // 70000 is no Int16
    const QList<QByteArray> sent = itemCommands().mid(singleCommands);
    for (const QByteArray &frame : sent) {
        EXPECT_LE(frame.size(), 132) << frame.toStdString();
        if (frame.at(3) == 'W' && GetParam().limit > 1) {
            EXPECT_LE(wordsWritten(frame), qMax(GetParam().limit, 4)) << "only an Int64 alone is wider";
        }
    }
    if (GetParam().limit == 1)
        EXPECT_EQ(sent.size(), singleCommands);
    else
        EXPECT_LT(sent.size(), singleCommands);
}

INSTANTIATE_TEST_SUITE_P(Plugin, BlockWriteLimit,
                         ::testing::Values(LimitRow{"One", "1", 1}, LimitRow{"Two", "2", 2}, LimitRow{"Seven", "7", 7},
                                           LimitRow{"TwentyNine", "29", 29}, LimitRow{"Thirty", "30", 29},
                                           LimitRow{"FiveHundred", "500", 29}, LimitRow{"Zero", "0", 1},
                                           LimitRow{"Letters", "abc", 1}),
                         RowName());

TEST_F(BlockWrite, BitsOfOneWordShareOneReadAndOneWrite)
{
    plc.setWord('H', 5, 0xA5C3);
    plc.setWord('H', 6, 0xFFFF);
    QList<DataItem> items;
    // Every bit of HR5 given a value, 0x1234 among them: nothing of the
    // word is kept, so it is written without a read.
    for (int bit = 0; bit < 16; ++bit)
        items.append(makeItem("HR5." + QString::number(bit), Bool, (0x1234 >> bit) & 1 ? "1" : "0"));
    for (int bit : {1, 7, 15})
        items.append(makeItem("HR6." + QString::number(bit), Bool, "0"));

    const LogList list = writeWith(items, "2");

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(plc.word('H', 5), 0x1234);
    EXPECT_EQ(plc.word('H', 6), 0x7F7D);
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].left(13), QByteArray("@00WH00051234"));
    EXPECT_EQ(commands[1].left(13), QByteArray("@00RH00060001"));
    EXPECT_EQ(commands[2].left(13), QByteArray("@00WH00067F7D"));
    for (const DataItem &item : list.items)
        EXPECT_TRUE(item.item.lastError.isEmpty()) << item.item.name.toStdString();
}

// Fifteen bits, or sixteen items of which one is refused, leave a bit of
// the word to keep: the word is read first.
TEST_F(BlockWrite, BitsThatLeaveABitOfTheWordReadItFirst)
{
    const std::vector<std::pair<const char *, int>> rows = {{"fifteen bits", 15}, {"one bit refused", 16}};
    for (const auto &[name, count] : rows) {
        SCOPED_TRACE(name);
        plc.setWord('H', 5, 0x8000);
        const int before = itemCommandCount();
        QList<DataItem> items;
        for (int bit = 0; bit < count; ++bit)
            items.append(makeItem("HR5." + QString::number(bit), Bool, "0"));
        if (count == 16)
            items[15] = makeItem("HR5.15", Bool, "2");
        writeWith(items, "29");
        EXPECT_EQ(plc.word('H', 5), 0x8000);
        EXPECT_EQ(itemCommandCount() - before, 2);
    }
}

// A bit refused before sending (neither 0 nor 1) stands between the bits
// of its word in the list: each side is written in its turn, the other
// bits of the word kept.
TEST_F(BlockWrite, BitRefusedBeforeSendingSplitsTheRunOfItsWord)
{
    plc.setWord('H', 5, 0x0100);
    const LogList list = writeWith({makeItem("HR5.0", Bool, "1"), makeItem("HR5.1", Bool, "2"),
                                    makeItem("HR5.2", Bool, "1")}, "29");
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(plc.word('H', 5), 0x0105);
    EXPECT_EQ(itemCommandCount(), 4);
    EXPECT_EQ(list.items[1].item.lastError, "System: Invalid boolean value");
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty());
    EXPECT_TRUE(list.items[2].item.lastError.isEmpty());
}

// The PLC refuses the run for one item's word; written again item by item,
// the good words land and the bad item gets its own error.
TEST_F(BlockWrite, RunRefusedForOneWordWritesItsGoodWords)
{
    SimulatedPlc::Behaviour refused;
    refused.endCode = "15";
    const QList<DataItem> items = {makeItem("DM9996", Int16, "1"), makeItem("DM9997", Int16, "2"),
                                   makeItem("DM9998", Int16, "3"), makeItem("DM9999", Int16, "4")};
    plc.setBehaviourFor(FirstItemCommand + 3, refused);
    const LogList single = writeWith(items, "1");
    clear('D', 9996, 4);
    const int before = itemCommandCount();
    // The run, then its items one by one, DM9999 last.
    const int next = firstItemCommandOfNextCall();
    plc.setBehaviourFor(next, refused);
    plc.setBehaviourFor(next + 4, refused);

    const LogList list = writeWith(items, "29");

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(words('D', 9996, 4), (QList<quint16>{1, 2, 3, 0}));
    const QList<QByteArray> sent = itemCommands().mid(before);
    ASSERT_EQ(sent.size(), 5);
    EXPECT_EQ(wordsWritten(sent[0]), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << i;
    EXPECT_FALSE(list.items[3].item.lastError.isEmpty());
    EXPECT_EQ(list.items[3].item.lastError, single.items[3].item.lastError);
}

struct StallRow {
    const char *name;
    int silentCommand; // counted from the call's first item command
    int result;
    const char *deviceError;
    std::vector<const char *> itemErrors;
};

class BlockWriteStall : public BlockWrite, public ::testing::WithParamInterface<StallRow>
{
};

// A word run, then a bit run, then a word in another area; the row's
// command gets no answer. The run under way says what became of all its
// items, everything after it was not written.
TEST_P(BlockWriteStall, EveryItemSaysWhatBecameOfIt)
{
    const StallRow &row = GetParam();
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + row.silentCommand, silent);
    const QList<DataItem> items = {makeItem("DM1", Int16, "1"),    makeItem("DM2", Int16, "2"),
                                   makeItem("DM3.0", Bool, "1"),   makeItem("DM3.1", Bool, "1"),
                                   makeItem("HR0", Int16, "5")};

    const LogList list = writeWith(items, "29", "200");

    EXPECT_EQ(lastResult, row.result);
    EXPECT_EQ(list.device.lastError, row.deviceError);
    ASSERT_EQ(size_t(list.items.size()), row.itemErrors.size());
    for (int i = 0; i < list.items.size(); ++i)
        EXPECT_EQ(list.items[i].item.lastError, QString::fromLatin1(row.itemErrors[size_t(i)])) << i;
    EXPECT_EQ(itemCommandCount(), row.silentCommand + 1);
    EXPECT_EQ(logTexts().filter(QStringLiteral("HostLink serial timeouted")).size(), 1);
    expectLockBalancedBeforeClose(1);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, BlockWriteStall,
    ::testing::Values(
        StallRow{"WordRun", 0, 1, WriteUnconfirmed,
                 {"Timeout: write not confirmed", "Timeout: write not confirmed",
                  "Not written: the call ended at a time-out", "Not written: the call ended at a time-out",
                  "Not written: the call ended at a time-out"}},
        StallRow{"BitsWordRead", 1, 0, NothingCameBack,
                 {"", "", "Not written: the call ended at a time-out", "Not written: the call ended at a time-out",
                  "Not written: the call ended at a time-out"}},
        StallRow{"BitsWrite", 2, 1, WriteUnconfirmed,
                 {"", "", "Timeout: write not confirmed", "Timeout: write not confirmed",
                  "Not written: the call ended at a time-out"}}),
    RowName());

// A retry sends the run again whole, once the line is in step again.
TEST_F(BlockWrite, RunWithoutAnswerIsSentAgainWhole)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand, silent);
    LogList list = deviceList(fiftyWords().mid(0, 10), "200");
    list.device.properties[WriteBlockWords] = "29";
    list.device.properties["retries"] = "1";

    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_TRUE(list.device.lastError.isEmpty());
    const QList<QByteArray> commands = itemCommands();
    ASSERT_EQ(commands.size(), 2);
    EXPECT_EQ(commands[0], commands[1]);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(qint16(plc.word('D', 100 + i)), i * 1237 - 30000) << i;
}
