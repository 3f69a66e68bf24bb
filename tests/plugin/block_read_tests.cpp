#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/markers.h"

#include <QRegularExpression>

#include <string>
#include <vector>

namespace {

const QString Value = QStringLiteral("value");
const QString BlockWords = QStringLiteral("read_block_words");

// The areas the simulator serves as a real PLC does, by a name an engineer
// would type for each (FX gets the "IC" answer of a real PLC).
const struct {
    char designator;
    const char *name;
} Areas[] = {{'R', "IR"}, {'H', "HR"}, {'A', "AR"}, {'L', "LR"}, {'T', "TC"}, {'D', "DM"},
             {'#', "#"},  {'$', "$"},  {'%', "%"}};

// Different in every word of every area, with the top bit set about half
// the time, so that a word taken from the wrong place shows.
quint16 pattern(int area, int word)
{
    return quint16(unsigned(word) * 40503u + unsigned(area) * 7919u + 0x4142u);
}

// The words of a read command, from its four count digits.
int wordsAsked(const QByteArray &command)
{
    return command.mid(9, 4).toInt();
}

// The commands among what the host sent, the delimiters that ask for the
// next frame of a longer answer left out.
QList<QByteArray> readCommands(const QList<QByteArray> &sent)
{
    QList<QByteArray> commands;
    for (const QByteArray &piece : sent) {
        if (piece != "\r")
            commands.append(piece);
    }
    return commands;
}

QList<int> wordCounts(const QList<QByteArray> &commands)
{
    QList<int> counts;
    for (const QByteArray &command : commands)
        counts.append(wordsAsked(command));
    return counts;
}

class BlockRead : public PluginFixture
{
protected:
    void fillMemory()
    {
        for (int a = 0; a < int(sizeof Areas / sizeof Areas[0]); ++a) {
            for (int word = 0; word < 10000; ++word)
                plc.setWord(Areas[a].designator, word, pattern(a, word));
        }
    }

    LogList readWith(const QList<DataItem> &items, const QString &blockWords, const QString &timeoutMs = "1000")
    {
        LogList list = deviceList(items, timeoutMs);
        list.device.properties[BlockWords] = blockWords;
        lastResult = plugin->readData(&list);
        return list;
    }

    int lastResult = -1;
};

struct TypeRow {
    const char *name;
    std::vector<int> types;
};

void PrintTo(const TypeRow &row, std::ostream *out)
{
    *out << row.name;
}

class BlockReadEveryType : public BlockRead, public ::testing::WithParamInterface<TypeRow>
{
};

// Items of the row's types in every area, at the start, in the middle with
// gaps and overlaps, across a span's edge and at the end of the area.
QList<DataItem> itemsAcrossMemory(const std::vector<int> &types)
{
    const int words[] = {0, 1, 2, 5, 17, 29, 30, 31, 33, 100, 9970, 9996, 9999};
    QList<DataItem> items;
    int n = 0;
    for (const auto &area : Areas) {
        for (int word : words) {
            const int type = types[size_t(n++) % types.size()];
            if (word + dataTypeInfo(type).words > 10000)
                continue;
            const QString address = QString::fromLatin1(area.name) + QString::number(word);
            items.append(makeItem(type == Bool ? address + "." + QString::number(word % 16) : address, type));
        }
    }
    return items;
}

} // namespace

TEST_P(BlockReadEveryType, ValuesAreThoseOfOneReadPerItem)
{
    fillMemory();
    const QList<DataItem> items = itemsAcrossMemory(GetParam().types);

    const LogList single = readWith(items, "1");
    ASSERT_EQ(lastResult, 1);
    const int singleCommands = itemCommandCount();
    ASSERT_EQ(singleCommands, items.size());
    const LogList block = readWith(items, "30");
    ASSERT_EQ(lastResult, 1);

    // Gaps dearer than a new read end a span: items far apart are read alone.
    EXPECT_LE(itemCommandCount() - singleCommands, singleCommands / 2);
    ASSERT_EQ(block.items.size(), single.items.size());
    for (int i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].item.properties["address"].toStdString());
        ASSERT_TRUE(single.items[i].values.contains(Value));
        EXPECT_EQ(block.items[i].values.value(Value), single.items[i].values.value(Value));
        EXPECT_EQ(block.items[i].item.lastError, single.items[i].item.lastError);
        EXPECT_EQ(block.items[i].item.name, items[i].item.name);
    }
    expectLockBalancedBeforeClose(2);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, BlockReadEveryType,
    ::testing::Values(TypeRow{"Bool", {Bool}}, TypeRow{"Int16", {Int16}}, TypeRow{"Int32", {Int32}},
                      TypeRow{"Int64", {Int64}}, TypeRow{"UInt16", {UInt16}}, TypeRow{"UInt32", {UInt32}},
                      TypeRow{"UInt64", {UInt64}}, TypeRow{"Bcd16", {Bcd16}}, TypeRow{"Bcd32", {Bcd32}},
                      TypeRow{"Bcd64", {Bcd64}}, TypeRow{"Real", {Real}}, TypeRow{"LongReal", {LongReal}},
                      TypeRow{"Word", {Word}}, TypeRow{"DoubleWord", {DoubleWord}},
                      TypeRow{"QuadWord", {QuadWord}}, TypeRow{"Ascii", {Ascii}}, TypeRow{"String16", {String16}},
                      TypeRow{"AllMixed", {Bool, Int16, Int32, Int64, UInt16, UInt32, UInt64, Bcd16, Bcd32, Bcd64,
                                           Real, LongReal, Word, DoubleWord, QuadWord, Ascii, String16}}),
    [](const ::testing::TestParamInfo<TypeRow> &info) { return std::string(info.param.name); });

// A span the PLC refuses for one item's word is read again item by item:
// the others get their values and that item its own error.
TEST_F(BlockRead, RefusedSpanIsReadAgainItemByItem)
{
    fillMemory();
    SimulatedPlc::Behaviour refused;
    refused.endCode = "15";
    const QList<DataItem> items = {makeItem("DM9999", Int16), makeItem("DM9990", Int16),
                                   makeItem("DM9995.4", Bool), makeItem("DM9998", Int32)};
    plc.setBehaviourFor(FirstItemCommand, refused);
    const LogList single = readWith(items, "1");
    HostMonitor::clear();
    const int before = itemCommandCount();
    // The span, then the items from the lowest word on: DM9999 comes last.
    const int next = firstItemCommandOfNextCall();
    plc.setBehaviourFor(next, refused);
    plc.setBehaviourFor(next + 4, refused);

    const LogList block = readWith(items, "30");

    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(wordCounts(itemCommands().mid(before)), (QList<int>{10, 1, 1, 2, 1}));
    EXPECT_EQ(itemCommands().at(before).left(9), QByteArray("@00RD9990"));
    EXPECT_FALSE(block.items[0].item.lastError.isEmpty());
    EXPECT_FALSE(block.items[0].values.contains(Value));
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(block.items[i].values.value(Value), single.items[i].values.value(Value)) << i;
        EXPECT_EQ(block.items[i].item.lastError, single.items[i].item.lastError) << i;
    }
    EXPECT_TRUE(block.items[1].item.lastError.isEmpty());
    EXPECT_EQ(logTexts().filter(QStringLiteral("Sending read command:")).size(), 5);
    EXPECT_EQ(logTexts().filter(QStringLiteral("Reading item ")).size(), 4);
}

// A span of one item is that item's own read: refused, it is not sent
// again as the same command, but one the PLC got damaged (13) is.
TEST_F(BlockRead, RefusedSpanOfOneItemIsItsOwnRefusal)
{
    struct Row {
        const char *endCode;
        int commands;
    };
    for (const Row &row : {Row{"15", 2}, Row{"13", 3}}) {
        SCOPED_TRACE(row.endCode);
        fillMemory();
        const QList<DataItem> items = {makeItem("DM100", Int16), makeItem("DM500", Int32)};
        SimulatedPlc::Behaviour refused;
        refused.endCode = row.endCode;
        plc.setBehaviourFor(firstItemCommandOfNextCall() + 1, refused);
        const int before = itemCommandCount();

        const LogList block = readWith(items, "30");

        const QList<QByteArray> sent = itemCommands().mid(before);
        ASSERT_EQ(sent.size(), row.commands);
        EXPECT_EQ(sent.at(1), sent.last()) << "the item read by itself is the span's command";
        EXPECT_TRUE(block.items[0].item.lastError.isEmpty());
        EXPECT_EQ(block.items[0].values.value(Value), QString::number(qint16(plc.word('D', 100))));
        if (row.commands == 2) {
            EXPECT_EQ(block.items[1].item.lastError, " PLC: An incorrect data area designation was made for READ or WRITE.");
            EXPECT_FALSE(block.items[1].values.contains(Value));
        } else {
            EXPECT_TRUE(block.items[1].item.lastError.isEmpty()) << "the second send is answered";
        }
    }
}

TEST_F(BlockRead, OneSendingLinePerSpanAndOneReadingLinePerItem)
{
    plc.setWord('D', 5, 0xFFFF);
    const LogList block = readWith({makeItem("DM5", Int16), makeItem("HR1", Int16), makeItem("DM7", Int16)}, "30");

    EXPECT_EQ(block.items[0].values.value(Value), "-1");
    EXPECT_EQ(itemCommands(), (QList<QByteArray>{"@00RD0005000350*\r", "@00RH000100015A*\r"}));
    const QStringList reads = logTexts().filter(QRegularExpression("^(Sending read command:|Reading item )"));
    EXPECT_EQ(reads, (QStringList{"Sending read command:@00RD0005000350*\r",
                                  "Reading item DM5 Memory: DM5 Data type: Signed 16 bits Integer",
                                  "Reading item DM7 Memory: DM7 Data type: Signed 16 bits Integer",
                                  "Sending read command:@00RH000100015A*\r",
                                  "Reading item HR1 Memory: HR1 Data type: Signed 16 bits Integer"}));
}

TEST_F(BlockRead, SpansNeverExceedTheWordsAllowed)
{
    fillMemory();
    QList<DataItem> items;
    for (int word = 0; word < 100; ++word)
        items.append(makeItem("DM" + QString::number(word), word % 7 == 3 ? Int32 : Int16));
    for (int word = 0; word < 40; word += 3)
        items.append(makeItem("HR" + QString::number(word) + ".2", Bool));
    const struct {
        const char *text;
        int limit;
    } rows[] = {{"1", 1},    {"2", 2},      {"7", 7},   {"30", 30},  {"31", 31}, {"500", 500},
                {"1000", 999}, {"0", 1},      {"-3", 1},  {"abc", 1}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.text);
        const int before = itemCommandCount();
        const LogList list = readWith(items, QString::fromLatin1(row.text));
        ASSERT_EQ(lastResult, 1);
        const QList<int> counts = wordCounts(readCommands(itemCommands().mid(before)));
        int words = 0;
        for (int count : counts) {
            EXPECT_LE(count, qMax(row.limit, 2)) << "only an Int32 item alone may be wider than the limit";
            words += count;
        }
        if (row.limit == 1)
            EXPECT_EQ(counts.size(), items.size());
        else
            EXPECT_LE(counts.size(), (100 + row.limit - 1) / row.limit + (40 + row.limit - 1) / row.limit + 1);
        for (int i = 0; i < 100; ++i) {
            const quint32 low = pattern(5, i);
            const quint32 value = items[i].item.properties["data_type"] == "2" ? (quint32(pattern(5, i + 1)) << 16) | low
                                                                               : low;
            const QString expected = items[i].item.properties["data_type"] == "2" ? QString::number(qint32(value))
                                                                                  : QString::number(qint16(value));
            EXPECT_EQ(list.items[i].values.value(Value), expected) << i;
        }
    }
}

struct StallRow {
    const char *name;
    SimulatedPlc::Behaviour behaviour;
    const char *deviceError;
};

void PrintTo(const StallRow &row, std::ostream *out)
{
    *out << row.name;
}

SimulatedPlc::Behaviour stall(void (*shape)(SimulatedPlc::Behaviour &))
{
    SimulatedPlc::Behaviour how;
    shape(how);
    return how;
}

class BlockReadStall : public BlockRead, public ::testing::WithParamInterface<StallRow>
{
};

// The second of three spans gets no answer that fits it: its items and
// those after it keep no value, those before keep theirs.
TEST_P(BlockReadStall, TimeOutMidCallStoresNothingMadeUp)
{
    fillMemory();
    plc.setBehaviourFor(FirstItemCommand + 1, GetParam().behaviour);
    QList<DataItem> items;
    for (const char *area : {"DM", "HR", "AR"}) {
        for (int word = 0; word < 5; ++word)
            items.append(makeItem(area + QString::number(word), Int16));
    }

    const LogList list = readWith(items, "30", "200");

    EXPECT_EQ(lastResult, 0);
    EXPECT_EQ(list.device.lastError, GetParam().deviceError);
    EXPECT_EQ(itemCommandCount(), 2);
    for (int i = 0; i < items.size(); ++i) {
        if (i < 5)
            EXPECT_EQ(list.items[i].values.value(Value), QString::number(qint16(pattern(5, i)))) << i;
        else
            EXPECT_FALSE(list.items[i].values.contains(Value)) << i;
    }
    EXPECT_TRUE(logged("HostLink serial timeouted while waiting for read data. Timeout time: 200ms"));
    expectLockBalancedBeforeClose(1);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, BlockReadStall,
    ::testing::Values(
        StallRow{"NoAnswer", stall([](SimulatedPlc::Behaviour &b) { b.silent = true; }), NothingCameBack},
        StallRow{"OneWordShort", stall([](SimulatedPlc::Behaviour &b) { b.extraWords = -1; }), OnlyMisfitsCameBack},
        StallRow{"OneWordExtra", stall([](SimulatedPlc::Behaviour &b) { b.extraWords = 1; }), OnlyMisfitsCameBack},
        StallRow{"OtherUnit", stall([](SimulatedPlc::Behaviour &b) { b.answerUnit = 1; }), OnlyMisfitsCameBack}),
    [](const ::testing::TestParamInfo<StallRow> &info) { return std::string(info.param.name); });

namespace {

QList<DataItem> hundredWords()
{
    QList<DataItem> items;
    for (int word = 0; word < 100; ++word)
        items.append(makeItem("DM" + QString::number(word), Int16));
    return items;
}

const QByteArray Delimiter = "\r";

struct LineRow {
    const char *name;
    bool echo;
};

class LongRead : public BlockRead, public ::testing::WithParamInterface<LineRow>
{
};

} // namespace

// At 9600 baud both ways: every frame is waited for as long as its own
// wire time and the time-out take, with a time-out far below the whole
// answer's wire time (about 0.5 s).
TEST_P(LongRead, HundredWordsTakeOneCommandAndThreeDelimiters)
{
    fillMemory();
    plc.setBaud(9600);
    plc.setPaceCommands(true);
    plc.setEcho(GetParam().echo);

    const LogList list = readWith(hundredWords(), "999", "100");

    EXPECT_EQ(lastResult, 1);
    EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
    EXPECT_EQ(itemCommands(), (QList<QByteArray>{"@00RD0000010057*\r", Delimiter, Delimiter, Delimiter}));
    for (int word = 0; word < 100; ++word)
        EXPECT_EQ(list.items[word].values.value(Value), QString::number(qint16(pattern(5, word)))) << word;
    EXPECT_EQ(logTexts().filter(QStringLiteral("Sending read command:")).size(), 1);
    expectLockBalancedBeforeClose(1);
}

INSTANTIATE_TEST_SUITE_P(Plugin, LongRead, ::testing::Values(LineRow{"Plain", false}, LineRow{"Echoing", true}),
                         [](const ::testing::TestParamInfo<LineRow> &info) { return std::string(info.param.name); });

struct FrameFaultRow {
    const char *name;
    int piece; // 0: the command's first frame, 1 to 3: the frame each delimiter brings
    bool silent;
};

void PrintTo(const FrameFaultRow &row, std::ostream *out)
{
    *out << row.name;
}

class LongReadFault : public BlockRead, public ::testing::WithParamInterface<FrameFaultRow>
{
};

// Whichever frame does not come right, the answer is aborted and the line
// brought in step before anything else goes out; nothing of that answer
// is stored. A frame that fails its check gets the words again in reads
// of one frame; one that does not come ends the call.
TEST_P(LongReadFault, AbortsAndStoresNothingOfTheAnswer)
{
    const FrameFaultRow &row = GetParam();
    fillMemory();
    SimulatedPlc::Behaviour fault;
    fault.silent = row.silent;
    fault.corruptFcs = !row.silent;
    plc.setBehaviourFor(FirstItemCommand + row.piece, fault);

    const LogList list = readWith(hundredWords(), "999", "200");

    const QList<QByteArray> sent = plc.commands().mid(FirstItemCommand + row.piece + 1);
    ASSERT_GE(sent.size(), 2);
    EXPECT_EQ(sent[0], "@00XZ42*\r");
    EXPECT_TRUE(isMarker(sent[1])) << sent[1].toStdString();
    if (row.silent) {
        EXPECT_EQ(lastResult, 0);
        EXPECT_EQ(list.device.lastError, NothingCameBack);
        for (const DataItem &item : list.items)
            EXPECT_FALSE(item.values.contains(Value)) << item.item.name.toStdString();
        return;
    }
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(wordCounts(readCommands(withoutMarkers(sent.mid(1)))), (QList<int>{30, 30, 30, 10}));
    for (int word = 0; word < 100; ++word)
        EXPECT_EQ(list.items[word].values.value(Value), QString::number(qint16(pattern(5, word)))) << word;
    // A damaged frame says nothing of what the PLC takes: the next call asks
    // for all hundred words again.
    const int before = plc.commandCount();
    readWith(hundredWords(), "999", "200");
    EXPECT_EQ(wordCounts(readCommands(withoutMarkers(plc.commands().mid(before)))), (QList<int>{100}));
}

INSTANTIATE_TEST_SUITE_P(Plugin, LongReadFault,
                         ::testing::Values(FrameFaultRow{"FirstFrameSilent", 0, true},
                                           FrameFaultRow{"SecondFrameSilent", 1, true},
                                           FrameFaultRow{"LastFrameSilent", 3, true},
                                           FrameFaultRow{"FirstFrameDamaged", 0, false},
                                           FrameFaultRow{"ThirdFrameDamaged", 2, false},
                                           FrameFaultRow{"LastFrameDamaged", 3, false}),
                         [](const ::testing::TestParamInfo<FrameFaultRow> &info) { return std::string(info.param.name); });

// A PLC that takes no more than 30 words a read refuses a longer one with
// an end code: the words are read again 30 at a time, and the plugin object
// asks that unit on that port for no more from then on; another unit on
// the same line still gets longer reads.
TEST_F(BlockRead, PlcRefusingLongReadsIsAskedForThirtyFromThenOn)
{
    fillMemory();
    plc.addUnit(1);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "14";
    plc.setBehaviourFor(FirstItemCommand, refuse);

    const LogList first = readWith(hundredWords(), "999");
    EXPECT_EQ(lastResult, 1);
    EXPECT_EQ(wordCounts(readCommands(itemCommands())), (QList<int>{100, 30, 30, 30, 10}));
    for (int word = 0; word < 100; ++word) {
        EXPECT_EQ(first.items[word].values.value(Value), QString::number(qint16(pattern(5, word)))) << word;
        EXPECT_TRUE(first.items[word].item.lastError.isEmpty()) << word;
    }

    int before = plc.commandCount();
    const LogList second = readWith(hundredWords(), "999");
    EXPECT_EQ(wordCounts(readCommands(withoutMarkers(plc.commands().mid(before)))), (QList<int>{30, 30, 30, 10}));
    EXPECT_EQ(second.items[99].values.value(Value), QString::number(qint16(pattern(5, 99))));

    before = plc.commandCount();
    LogList other = deviceList(hundredWords());
    other.device.slaveId = "1";
    other.device.properties[BlockWords] = "999";
    EXPECT_EQ(plugin->readData(&other), 1);
    EXPECT_EQ(wordCounts(readCommands(withoutMarkers(plc.commands().mid(before)))), (QList<int>{100}));
}

// A unit that answers a read of 40 words with all of them in one frame,
// which a PLC never does: no word of that frame is taken (they used to be
// stored as 0), the words are read again 30 at a time, and the unit is
// asked for no more from then on, as one that refuses longer reads.
TEST_F(BlockRead, AnswerOfFortyWordsInOneFrameStoresNoneOfIt)
{
    fillMemory();
    SimulatedPlc::Behaviour oneFrame;
    oneFrame.oneFrame = true;
    plc.setBehaviourFor(FirstItemCommand, oneFrame);
    QList<DataItem> items;
    for (int word = 0; word < 40; ++word)
        items.append(makeItem("DM" + QString::number(word), Int16));

    const LogList first = readWith(items, "999");
    EXPECT_EQ(lastResult, 1) << first.device.lastError.toStdString();
    EXPECT_EQ(wordCounts(readCommands(itemCommands())), (QList<int>{40, 30, 10}));
    for (int word = 0; word < 40; ++word) {
        EXPECT_EQ(first.items[word].values.value(Value), QString::number(qint16(pattern(5, word)))) << word;
        EXPECT_TRUE(first.items[word].item.lastError.isEmpty()) << word;
    }
    EXPECT_TRUE(logged("Unit 0 refuses reads of more than 30 words; it is asked for 30 at most"));

    const int before = plc.commandCount();
    readWith(items, "999");
    EXPECT_EQ(wordCounts(readCommands(withoutMarkers(plc.commands().mid(before)))), (QList<int>{30, 10}));
}

// A longer read refused for one item's word is refused in a read of 30
// too: that is no sign that the PLC refuses longer reads.
TEST_F(BlockRead, LongReadRefusedForOneWordIsNotTakenForALimit)
{
    fillMemory();
    SimulatedPlc::Behaviour refused;
    refused.endCode = "15";
    QList<DataItem> items;
    for (int word = 9949; word <= 9999; ++word)
        items.append(makeItem("DM" + QString::number(word), Int16));
    plc.setBehaviourFor(FirstItemCommand + 50, refused);
    const LogList single = readWith(items, "1");

    int before = itemCommandCount();
    // The 51 words, 30 of them, the other 21, then those 21 one by one, DM9999 last.
    const int next = firstItemCommandOfNextCall();
    for (const int refusedCommand : {0, 2, 23})
        plc.setBehaviourFor(next + refusedCommand, refused);
    const LogList list = readWith(items, "999");
    EXPECT_EQ(lastResult, 1);
    const QList<int> counts = wordCounts(readCommands(itemCommands().mid(before)));
    ASSERT_EQ(counts.size(), 24);
    EXPECT_EQ(counts.mid(0, 3), (QList<int>{51, 30, 21}));
    for (int i = 0; i < items.size(); ++i) {
        EXPECT_EQ(list.items[i].values.value(Value), single.items[i].values.value(Value)) << i;
        EXPECT_EQ(list.items[i].item.lastError, single.items[i].item.lastError) << i;
    }
    EXPECT_FALSE(list.items.last().item.lastError.isEmpty());

    before = itemCommandCount();
    readWith(items, "999");
    EXPECT_EQ(wordCounts(readCommands(itemCommands().mid(before))).value(0), 51);
}
