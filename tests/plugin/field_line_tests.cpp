// A real multi-drop line: slow speeds, a bad frame now and then, units
// switched off, converters that repeat answers, RS-485 adapters. The driver
// waits as long as the wire needs, sends again where that brings the value,
// skips units that are gone, and counts what happened.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "plugin/linestatistics.h"
#include "tests/support/markers.h"
#include "tests/support/rowname.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

const QString Value = QStringLiteral("value");

QString valueOf(const DataItem &item)
{
    return item.values.value(Value);
}

class FieldLine : public PluginFixture
{
protected:
    LogList device(const QList<DataItem> &items, const QString &timeoutMs = QStringLiteral("200"))
    {
        LogList list = deviceList(items, timeoutMs);
        list.device.properties["retries"] = retries;
        list.device.properties["demote_after"] = demoteAfter;
        list.device.properties["demote_for"] = demoteFor;
        return list;
    }

    LineCounters countsOfUnit(int unit)
    {
        auto *statistics = qobject_cast<LineStatisticsInterface *>(loader.instance());
        EXPECT_NE(statistics, nullptr);
        if (!statistics)
            return LineCounters();
        for (const LineRegistry::UnitCounters &line : statistics->lineStatistics()) {
            if (line.port == plc.devicePath() && line.unit == unit)
                return line.counters;
        }
        return LineCounters();
    }

    QString retries = QStringLiteral("0");
    QString demoteAfter = QStringLiteral("0");
    QString demoteFor = QStringLiteral("30000");
};

} // namespace

// 30 words at 2400 baud take about 0.6 s on the wire, twice the time-out:
// the time-out is the PLC's, and the wire's time comes on top.
TEST_F(FieldLine, BlockAtTwoThousandFourHundredBaudFitsAShortTimeOut)
{
    plc.setBaud(2400, 11);
    plc.setPaceCommands(true);
    QList<DataItem> items;
    for (int word = 0; word < 30; ++word) {
        plc.setWord('D', word, quint16(word * 7 + 1));
        items.append(makeItem(QStringLiteral("DM%1").arg(word), Int16));
    }
    LogList list = device(items, QStringLiteral("300"));
    list.device.properties["baudrate"] = "2400";
    list.device.properties["read_block_words"] = "30";

    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    for (int word = 0; word < 30; ++word)
        EXPECT_EQ(valueOf(list.items[word]), QString::number(word * 7 + 1)) << word;
    EXPECT_EQ(countsOfUnit(0).timeouts, 0u);
}

namespace {

struct RetryRow {
    const char *name;
    SimulatedPlc::Behaviour fault;
    bool retried;
};

void PrintTo(const RetryRow &row, std::ostream *out)
{
    *out << row.name;
}

SimulatedPlc::Behaviour fault(void (*shape)(SimulatedPlc::Behaviour &))
{
    SimulatedPlc::Behaviour how;
    shape(how);
    return how;
}

class Retry : public FieldLine, public ::testing::WithParamInterface<RetryRow>
{
};

const RetryRow retryRows[] = {
    {"BadFcs", fault([](SimulatedPlc::Behaviour &b) { b.corruptFcs = true; }), true},
    {"Lost", fault([](SimulatedPlc::Behaviour &b) { b.silent = true; }), true},
    {"PlcSaysFcsError", fault([](SimulatedPlc::Behaviour &b) { b.endCode = "13"; }), true},
    {"MisfitOnly", fault([](SimulatedPlc::Behaviour &b) { b.answerUnit = 4; }), true},
    // The PLC's verdict on the command: sending it again changes nothing.
    {"AreaError", fault([](SimulatedPlc::Behaviour &b) { b.endCode = "15"; }), false},
};

} // namespace

// The second of three items meets the fault once; with one retry it gets
// its value all the same, on a line brought in step first.
TEST_P(Retry, BringsTheValueWhereSendingAgainCan)
{
    const RetryRow &row = GetParam();
    retries = "1";
    for (int word = 1; word <= 3; ++word)
        plc.setWord('D', word, quint16(word * 11));
    plc.setBehaviourFor(FirstItemCommand + 1, row.fault);
    LogList list = device({makeItem("DM1", Int16), makeItem("DM2", Int16), makeItem("DM3", Int16)});

    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_EQ(valueOf(list.items[0]), "11");
    EXPECT_EQ(valueOf(list.items[2]), "33");
    const QList<QByteArray> sent = itemCommands();
    if (row.retried) {
        EXPECT_EQ(valueOf(list.items[1]), "22");
        EXPECT_TRUE(list.items[1].item.lastError.isEmpty()) << list.items[1].item.lastError.toStdString();
        ASSERT_EQ(sent.size(), 4);
        EXPECT_EQ(sent[1], sent[2]) << "the same command again";
        EXPECT_TRUE(isMarker(plc.commands().at(FirstItemCommand + 2))) << "in step before the retry";
        EXPECT_EQ(countsOfUnit(0).retries, 1u);
    } else {
        EXPECT_FALSE(list.items[1].values.contains(Value));
        EXPECT_FALSE(list.items[1].item.lastError.isEmpty());
        EXPECT_EQ(sent.size(), 3);
        EXPECT_EQ(countsOfUnit(0).retries, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, Retry, ::testing::ValuesIn(retryRows), RowName());

// Without retries a fault costs the value, as it always did.
TEST_F(FieldLine, NoRetryUnlessAsked)
{
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc.setBehaviourFor(FirstItemCommand, corrupt);
    LogList list = device({makeItem("DM1", Int16, "old")});
    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(list.items[0].item.lastError, " PLC: FCS error.");
    EXPECT_EQ(itemCommandCount(), 1);
}

// A bit's write whose answer is lost may or may not have landed; sent again,
// its word is read again first, so a bit the PLC changed meanwhile stays.
TEST_F(FieldLine, BitWriteRetriedReadsItsWordAgain)
{
    retries = "2";
    plc.setWord('H', 5, 0x0100);
    SimulatedPlc::Behaviour lost;
    lost.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 1, lost); // the write of the word
    LogList list = device({makeItem("HR5.2", Bool, "1")});

    EXPECT_EQ(plugin->writeData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_TRUE(list.items[0].item.lastError.isEmpty()) << list.items[0].item.lastError.toStdString();
    EXPECT_EQ(plc.word('H', 5), 0x0104);
    const QList<QByteArray> sent = itemCommands();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_TRUE(sent[0].startsWith("@00RH") && sent[2].startsWith("@00RH")) << "read, write, read again, write";
    EXPECT_TRUE(sent[1].startsWith("@00WH") && sent[3].startsWith("@00WH"));
}

// Retries spent: the call ends as at a time-out, as without them.
TEST_F(FieldLine, CallEndsAtATimeOutOnceTheRetriesAreSpent)
{
    retries = "2";
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    for (int command = FirstItemCommand; command < FirstItemCommand + 8; ++command) {
        if (command != FirstItemCommand + 1 && command != FirstItemCommand + 3) // the markers before retries
            plc.setBehaviourFor(command, silent);
    }
    LogList list = device({makeItem("DM1", Int16, "old"), makeItem("DM2", Int16, "old")}, "100");

    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, NothingCameBack);
    EXPECT_EQ(valueOf(list.items[0]), "old");
    EXPECT_EQ(itemCommandCount(), 3) << "the first try and two retries, nothing of DM2";
}

// A unit that answers nothing is skipped after demote_after calls in a row,
// for demote_for; the calls send nothing and say so. Another unit on the
// line is not affected, and an answer ends the skipping.
TEST_F(FieldLine, UnitThatAnswersNothingIsSkippedUntilItAnswersAgain)
{
    demoteAfter = "2";
    demoteFor = "400";
    plc.setWord('D', 1, 7);
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviour(silent);
    for (int call = 0; call < 2; ++call) {
        LogList list = device({makeItem("DM1", Int16)}, "100");
        EXPECT_EQ(plugin->readData(&list), 0);
        EXPECT_EQ(list.device.lastError, NothingCameBack);
    }
    EXPECT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().value(0).endsWith(" answered nothing in 2 calls in a row; calls to it are skipped for 400 ms"))
        << warnings().value(0).toStdString();
    const int sentBefore = plc.commandCount();

    QElapsedTimer clock;
    clock.start();
    LogList read = device({makeItem("DM1", Int16, "old")}, "100");
    EXPECT_EQ(plugin->readData(&read), 0);
    EXPECT_TRUE(read.device.lastError.startsWith("Skipped: unit 0 answered nothing in 2 calls in a row; it is asked "
                                                 "again in "))
        << read.device.lastError.toStdString();
    LogList write = device({makeItem("DM1", Int16, "5"), makeItem("DM2.1", Bool, "1")}, "100");
    EXPECT_EQ(plugin->writeData(&write), 0);
    for (const DataItem &item : write.items)
        EXPECT_EQ(item.item.lastError, "Not written: unit skipped");
    EXPECT_LT(clock.elapsed(), 100) << "skipped calls wait for nothing";
    EXPECT_EQ(plc.commandCount(), sentBefore);
    EXPECT_EQ(valueOf(read.items[0]), "old");
    EXPECT_EQ(countsOfUnit(0).skipped, 2u);

    plc.setBehaviour(SimulatedPlc::Behaviour());
    QThread::msleep(450);
    LogList back = device({makeItem("DM1", Int16)}, "100");
    EXPECT_EQ(plugin->readData(&back), 1) << back.device.lastError.toStdString();
    EXPECT_EQ(valueOf(back.items[0]), "7");
    ASSERT_EQ(warnings().size(), 2);
    EXPECT_TRUE(warnings().value(1).endsWith(" answers again after 2 calls without an answer; no longer skipped"))
        << warnings().value(1).toStdString();
}

TEST_F(FieldLine, SkippingIsPerUnit)
{
    demoteAfter = "1";
    LogList dead = device({makeItem("DM1", Int16)}, "100");
    dead.device.slaveId = "5";
    EXPECT_EQ(plugin->readData(&dead), 0);
    EXPECT_EQ(plugin->readData(&dead), 0);
    EXPECT_TRUE(dead.device.lastError.startsWith("Skipped: unit 5 ")) << dead.device.lastError.toStdString();

    plc.setWord('D', 1, 9);
    LogList alive = device({makeItem("DM1", Int16)}, "100");
    EXPECT_EQ(plugin->readData(&alive), 1);
    EXPECT_EQ(valueOf(alive.items[0]), "9");
}

// A port without RS-485 mode fails as a port that does not open, with the
// cause in the log; nothing is sent.
TEST_F(FieldLine, RS485ModeOnALineWithoutItFailsTheCall)
{
    LogList list = device({makeItem("DM1", Int16)});
    list.device.properties["rs485"] = "1";
    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, "Error initializing serial port");
    // qemu-user passes no RS-485 request on to the kernel.
    const QString log = logTexts().join('\n');
    EXPECT_TRUE(log.contains("RS-485 mode: Inappropriate ioctl for device") ||
                log.contains("RS-485 mode: Function not implemented"))
        << log.toStdString();
    EXPECT_EQ(plc.commandCount(), 0);
}

// What happened is counted per line and unit; a call with trouble logs its
// counts, and frames that no command asked for give a warning that names
// the setting against them.
TEST_F(FieldLine, CountsWhatHappenedAndWarnsOfAnswersSentTwice)
{
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc.setBehaviourFor(FirstItemCommand, corrupt);
    SimulatedPlc::Behaviour twice;
    twice.repeats = 2;
    plc.setBehaviourFor(FirstItemCommand + 2, twice); // after the marker the FCS error calls for
    LogList list = device({makeItem("DM1", Int16), makeItem("DM2", Int16), makeItem("DM3", Int16)});
    EXPECT_EQ(plugin->readData(&list), 1);

    const LineCounters counts = countsOfUnit(0);
    EXPECT_EQ(counts.fcsErrors, 1u);
    EXPECT_EQ(counts.markers, 3u) << "the first, after the FCS error, after the copy";
    EXPECT_EQ(counts.exchanges, 7u) << "the status read, three markers and three reads";
    EXPECT_EQ(counts.answers, 6u);
    EXPECT_EQ(counts.unasked, 1u);
    EXPECT_EQ(counts.timeouts, 0u);
    EXPECT_GT(counts.longestAnswerUs, 0);
    ASSERT_EQ(warnings().size(), 1);
    EXPECT_TRUE(warnings().value(0).contains("send_delay")) << warnings().value(0).toStdString();
    EXPECT_EQ(logTexts().filter(QStringLiteral(" this call: exchanges 7, answers 6, time-outs 0, FCS errors 1")).size(), 1);
}

namespace {

struct NoisyLineRow {
    const char *name;
    int corruptEvery;
    int dropEvery;
};

void PrintTo(const NoisyLineRow &row, std::ostream *out)
{
    *out << row.name;
}

class NoisyLine : public FieldLine, public ::testing::WithParamInterface<NoisyLineRow>
{
};

const NoisyLineRow noisyLineRows[] = {
    {"BadFcsOnEveryThirdAnswer", 3, 0},
    {"EveryFourthAnswerLost", 0, 4},
    {"NoFault", 0, 0},
};

} // namespace

// Twelve items, two retries: every value comes, and nothing is sent again
// on a line without faults.
TEST_P(NoisyLine, TwoRetriesBringEveryValue)
{
    const NoisyLineRow &row = GetParam();
    retries = "2";
    plc.setCorruptFcsEvery(row.corruptEvery);
    plc.setDropEvery(row.dropEvery);
    QList<DataItem> items;
    for (int word = 0; word < 12; ++word) {
        plc.setWord('D', word, quint16(0x100 + word));
        items.append(makeItem(QStringLiteral("DM%1").arg(word), Word));
    }
    LogList list = device(items, "150");

    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    for (int word = 0; word < 12; ++word) {
        EXPECT_EQ(valueOf(list.items[word]), QString::number(0x100 + word)) << word;
        EXPECT_TRUE(list.items[word].item.lastError.isEmpty()) << list.items[word].item.lastError.toStdString();
    }
    const LineCounters counts = countsOfUnit(0);
    if (row.corruptEvery == 0 && row.dropEvery == 0) {
        EXPECT_EQ(counts.retries, 0u);
        EXPECT_EQ(itemCommandCount(), 12);
    } else {
        EXPECT_GT(counts.retries, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, NoisyLine, ::testing::ValuesIn(noisyLineRows), RowName());

// A converter that sends every answer again 30 ms later, at 9600 baud both
// ways: with a send delay of 60 ms the copy arrives before the next command
// goes out and is dropped, so every item gets its own word.
TEST_F(FieldLine, SendDelayKeepsRepeatedAnswersFromTheNextCommand)
{
    plc.setBaud(9600, 11);
    plc.setPaceCommands(true);
    plc.setRepeatAnswersAfter(30);
    QList<DataItem> items;
    for (int word = 0; word < 6; ++word) {
        plc.setWord('D', word, quint16(0x200 + word));
        items.append(makeItem(QStringLiteral("DM%1").arg(word), Word));
    }
    LogList list = device(items);
    list.device.properties["send_delay"] = "60";

    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    for (int word = 0; word < 6; ++word)
        EXPECT_EQ(valueOf(list.items[word]), QString::number(0x200 + word)) << word;
    EXPECT_GE(countsOfUnit(0).unasked, 5u) << "the copies were seen and dropped";
}
