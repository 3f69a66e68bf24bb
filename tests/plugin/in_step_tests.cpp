// Answers carry no address: a value is the PLC's answer to its own item's
// command only while the driver and the PLC are in step. Late answers,
// noise before a frame and a line that hands commands back, at the line's
// real speed where timing is what the fault is about.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/latencyrelay.h"
#include "tests/support/markers.h"
#include "tests/support/pseudoterminal.h"
#include "tests/support/rowname.h"

#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Value = QStringLiteral("value");
const QString Timeout = QStringLiteral("200");
const QString NotWritten = QStringLiteral("Not written: the call ended at a time-out");

// Both ways paced at 9600 baud, 11 bits a character, as the device's 7E2.
class InStep : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        plc.setBaud(9600, 11);
        plc.setPaceCommands(true);
        plc.setWord('D', 100, 0x1111);
        plc.setWord('D', 101, 0x1112);
        plc.setWord('D', 200, 0x2222);
        plc.setWord('D', 201, 0x2223);
    }

    LogList reading(const QStringList &addresses, const QString &blockWords = QStringLiteral("1"))
    {
        QList<DataItem> items;
        for (const QString &address : addresses)
            items.append(makeItem(address, Word));
        LogList list = deviceList(items, Timeout);
        list.device.properties["read_block_words"] = blockWords;
        return list;
    }

    // The item command of the first call, the one after the marker,
    // answered delayMs after it is in.
    void answerFirstItemLate(int delayMs)
    {
        SimulatedPlc::Behaviour late;
        late.delayMs = delayMs;
        plc.setBehaviourFor(FirstItemCommand, late);
    }

    void expectBitWrittenIntoItsOwnWord(int calls)
    {
        LogList write = deviceList({makeItem("DM200.3", Bool, "1")}, Timeout);
        EXPECT_EQ(plugin->writeData(&write), 1) << write.device.lastError.toStdString();
        EXPECT_TRUE(write.items[0].item.lastError.isEmpty()) << write.items[0].item.lastError.toStdString();
        EXPECT_EQ(plc.word('D', 200), 0x222A) << "a late word of DM100 would give 0x1119";
        EXPECT_EQ(plc.word('D', 100), 0x1111);
        expectLockBalancedBeforeClose(calls);
    }
};

} // namespace

// 450 ms late against 200 ms: the answer comes while the failed call still
// holds the line, before its marker's copy.
TEST_F(InStep, AnswerLaterThanTheTimeOutIsNeverTakenByTheNextCall)
{
    answerFirstItemLate(450);
    LogList first = reading({"DM100"});
    EXPECT_EQ(plugin->readData(&first), 0);
    EXPECT_EQ(first.device.lastError, NothingCameBack);
    expectBitWrittenIntoItsOwnWord(2);
}

TEST_F(InStep, LateBlockIsNeverTakenForTheNextCallsBlock)
{
    answerFirstItemLate(450);
    LogList first = reading({"DM100", "DM101"}, "30");
    EXPECT_EQ(plugin->readData(&first), 0);

    LogList second = reading({"DM200", "DM201"}, "30");
    EXPECT_EQ(plugin->readData(&second), 1);
    EXPECT_EQ(second.items[0].values.value(Value), QString::number(0x2222));
    EXPECT_EQ(second.items[1].values.value(Value), QString::number(0x2223));
}

// Later than the whole hold: the call gives the line back out of step, and
// the next one begins with a marker. Where its own marker comes after the
// late answer too, it ends as a time-out, sends nothing and writes nothing;
// where it started late enough to drop the late answer first (a slow
// machine), it writes the bit into its own word. Never DM100's word.
TEST_F(InStep, AnswerLaterThanTheHoldLeavesTheNextCallToFailSafely)
{
    answerFirstItemLate(900);
    LogList first = reading({"DM100"});
    EXPECT_EQ(plugin->readData(&first), 0);
    EXPECT_TRUE(logged("Line left out of step with unit 0"));

    LogList second = deviceList({makeItem("DM200.3", Bool, "1")}, Timeout);
    if (plugin->writeData(&second) == 0) {
        EXPECT_EQ(second.device.lastError, OnlyMisfitsCameBack) << "the late answer came in the marker's place";
        EXPECT_EQ(second.items[0].item.lastError, NotWritten);
        EXPECT_EQ(plc.word('D', 200), 0x2222);
        EXPECT_EQ(withoutMarkers(plc.commands()).size(), 1) << "the second call sent no command of its own";
    } else {
        EXPECT_TRUE(second.items[0].item.lastError.isEmpty()) << second.items[0].item.lastError.toStdString();
        EXPECT_EQ(plc.word('D', 200), 0x222A) << "a late word of DM100 would give 0x1119";
    }

    expectBitWrittenIntoItsOwnWord(3);
}

// A 2-wire line hands every command back before the unit answers it. The
// echo is no trouble: no marker after it, and every value is its own.
TEST_F(InStep, EchoOfEveryCommandIsDroppedWithoutTrouble)
{
    plc.setEcho(true);
    LogList list = reading({"DM100", "DM101", "DM200"});
    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_EQ(list.items[0].values.value(Value), QString::number(0x1111));
    EXPECT_EQ(list.items[1].values.value(Value), QString::number(0x1112));
    EXPECT_EQ(list.items[2].values.value(Value), QString::number(0x2222));
    EXPECT_EQ(markerCount(plc.commands()), 1);
    EXPECT_FALSE(logTexts().join('\n').contains("Discarded"));
}

// On a line that echoes, a marker's echo is byte for byte its copy: only
// its time tells it apart. Taken for the copy, the late answer behind it
// would reach the next call.
TEST_F(InStep, MarkersEchoIsNotTakenForItsCopy)
{
    plc.setEcho(true);
    answerFirstItemLate(450);
    LogList first = reading({"DM100"});
    EXPECT_EQ(plugin->readData(&first), 0);
    expectBitWrittenIntoItsOwnWord(2);
}

// A unit that answers nothing on a line that echoes: the marker's echo is
// all that comes back, and it must not pass for a line in step.
TEST_F(InStep, MarkersEchoAloneIsNoUnitInStep)
{
    plc.setEcho(true);
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviour(silent);
    LogList list = reading({"DM100"});
    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, OnlyEchoCameBack);
    EXPECT_TRUE(withoutMarkers(plc.commands()).isEmpty()) << "no item's command on a line not in step";
}

// A copy that comes when an echo would have, on a line without one (a
// relay between driver and unit slows it down), is the unit's: what the
// line does was learnt from the status read, not from when the copy came.
// The unit, unpaced, sends the copy 28 ms late, about a marker's wire time
// at 9600 baud.
TEST_F(PluginFixture, LoneCopyAtTheEchosTimeIsTheUnits)
{
    SimulatedPlc::Behaviour slowCopy;
    slowCopy.delayMs = 28;
    plc.setBehaviourFor(FirstMarkerCommand, slowCopy);
    plc.setWord('D', 1, 11);
    LogList list = deviceList({makeItem("DM1", Int16)}, "200");
    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_EQ(list.items[0].values.value(Value), "11");
    EXPECT_EQ(markerCount(plc.commands()), 1);
}

namespace {

struct NoiseRow {
    const char *name;
    QByteArray noise;
};

void PrintTo(const NoiseRow &row, std::ostream *out)
{
    *out << row.name;
}

class NoiseBeforeFrame : public PluginFixture, public ::testing::WithParamInterface<NoiseRow>
{
};

const NoiseRow noiseRows[] = {
    {"NulAfterPowerUp", QByteArray(1, '\0')},
    {"Letter", "X"},
    {"TailOfAFrame", "*\r"},
    {"HalfAFrame", "00RD00*\r"},
};

} // namespace

// Bytes before an answer's '@' are the line's, not the PLC's: the answer is
// taken from its '@', and the PLC is not blamed with an FCS error.
TEST_P(NoiseBeforeFrame, IsDroppedAndTheAnswerTaken)
{
    plc.setWord('D', 100, 0x1234);
    plc.setWord('D', 101, 0x0042);
    SimulatedPlc::Behaviour noisy;
    noisy.garbageBefore = GetParam().noise;
    plc.setBehaviourFor(FirstItemCommand, noisy);
    LogList list = deviceList({makeItem("DM100", Word), makeItem("DM101", Word)}, Timeout);

    EXPECT_EQ(plugin->readData(&list), 1);
    for (const DataItem &item : list.items)
        EXPECT_TRUE(item.item.lastError.isEmpty()) << item.item.lastError.toStdString();
    EXPECT_EQ(list.items[0].values.value(Value), QString::number(0x1234));
    EXPECT_EQ(list.items[1].values.value(Value), QString::number(0x0042));
    EXPECT_EQ(markerCount(plc.commands()), 1) << "noise is no reason to doubt the line";
}

INSTANTIATE_TEST_SUITE_P(Rows, NoiseBeforeFrame, ::testing::ValuesIn(noiseRows), RowName());

// A unit without TS answers "IC" to a marker. Two in a row and it is known
// for it: it is kept in step by waiting, and is never sent a marker again.
TEST_F(PluginFixture, UnitWithoutTestCommandIsServedAndSentNoMoreMarkers)
{
    plc.setTestCommand(false);
    plc.setWord('D', 1, 11);
    plc.setWord('D', 2, 22);
    LogList first = deviceList({makeItem("DM1", Int16)}, Timeout);
    EXPECT_EQ(plugin->readData(&first), 1);
    EXPECT_EQ(first.items[0].values.value(Value), "11");
    EXPECT_EQ(markerCount(plc.commands()), 2);

    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc.setBehaviourFor(plc.commandCount(), corrupt);
    LogList second = deviceList({makeItem("DM1", Int16), makeItem("DM2", Int16)}, Timeout);
    EXPECT_EQ(plugin->readData(&second), 1);
    EXPECT_EQ(second.items[0].item.lastError, " PLC: FCS error.");
    EXPECT_EQ(second.items[1].values.value(Value), "22");
    EXPECT_EQ(markerCount(plc.commands()), 2);
}

// A lone "IC" to a marker is no proof that the unit has no TS: the next
// marker, sent at once, comes back, and markers go on being sent.
TEST_F(PluginFixture, OneRefusedMarkerDoesNotMakeAUnitWithoutTestCommand)
{
    SimulatedPlc::Behaviour refused;
    refused.unknownHeader = true;
    plc.setBehaviourFor(FirstMarkerCommand, refused);
    plc.setWord('D', 1, 11);
    LogList first = deviceList({makeItem("DM1", Int16)}, Timeout);
    EXPECT_EQ(plugin->readData(&first), 1) << first.device.lastError.toStdString();
    EXPECT_EQ(first.items[0].values.value(Value), "11");
    EXPECT_EQ(markerCount(plc.commands()), 2);

    // Trouble, then again one "IC": still one, not two in a row.
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc.setBehaviourFor(plc.commandCount(), corrupt);
    plc.setBehaviourFor(plc.commandCount() + 1, refused);
    LogList second = deviceList({makeItem("DM1", Int16), makeItem("DM1", Int16)}, Timeout);
    EXPECT_EQ(plugin->readData(&second), 1);
    EXPECT_EQ(second.items[1].values.value(Value), "11");
    EXPECT_EQ(markerCount(plc.commands()), 4);
    EXPECT_FALSE(logTexts().join('\n').contains("has no test command"));
}

// The state is the device's: a second name for it is the same line.
TEST_F(PluginFixture, TwoNamesOfOneDeviceShareTheirState)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString link = scratch.filePath(QStringLiteral("plc"));
    ASSERT_TRUE(QFile::link(plc.devicePath(), link));
    LogList first = deviceList({makeItem("DM1", Int16)}, Timeout);
    ASSERT_EQ(plugin->readData(&first), 1);
    LogList second = deviceList({makeItem("DM1", Int16)}, Timeout);
    second.device.properties["serial_port"] = link;
    ASSERT_EQ(plugin->readData(&second), 1);
    EXPECT_EQ(markerCount(plc.commands()), 1);
    EXPECT_EQ(plc.commandCount(), 4) << "the status read, the marker and two reads";
}

// A marker that does not come back ends the call before anything is sent:
// every item of a write says it was not written.
TEST_F(PluginFixture, MarkerThatDoesNotComeBackSendsNothingAndWritesNothing)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstMarkerCommand, silent);
    LogList list = deviceList({makeItem("DM1", Int16, "5"), makeItem("DM2.3", Bool, "1")}, Timeout);

    EXPECT_EQ(plugin->writeData(&list), 0);
    EXPECT_EQ(list.device.lastError, NothingCameBack);
    for (const DataItem &item : list.items)
        EXPECT_EQ(item.item.lastError, NotWritten) << item.item.name.toStdString();
    EXPECT_TRUE(itemCommands().isEmpty());
    EXPECT_EQ(plc.word('D', 1), 0);
}

namespace {

struct EarlierProgramRow {
    const char *name;
    int baud;         // of the line, both ways; 0: unpaced
    int relayDelayMs; // > 0: the driver reaches the line through a relay this late both ways
};

void PrintTo(const EarlierProgramRow &row, std::ostream *out)
{
    *out << row.name;
}

// On a 2-wire line that hands every byte back, another program asked for
// DM100 and went away (killed, or timed out) before the PLC answered it,
// two seconds late. The plugin's first call on that line must get DM200's
// own value, whatever the line's delays.
class EarlierProgram : public PluginFixture, public ::testing::WithParamInterface<EarlierProgramRow>
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        const EarlierProgramRow &row = GetParam();
        plc.setEcho(true);
        if (row.baud > 0) {
            plc.setBaud(row.baud, 11);
            plc.setPaceCommands(true);
        }
        plc.setWord('D', 100, 0x1111);
        plc.setWord('D', 200, 0x2222);
    }

    // Its read of DM100, written straight onto the line, then its end.
    void leaveALateAnswer()
    {
        SimulatedPlc::Behaviour late;
        late.delayMs = 2000;
        plc.setBehaviourFor(0, late);
        const int earlier = openTerminal(plc.devicePath(), O_NONBLOCK);
        ASSERT_GE(earlier, 0);
        const QByteArray read("@00RD0100000156*\r");
        ASSERT_EQ(::write(earlier, read.constData(), size_t(read.size())), read.size());
        ASSERT_TRUE(plc.waitForCommands(1, 5000));
        ::close(earlier);
    }
};

const EarlierProgramRow earlierProgramRows[] = {
    {"PlainEcho", 0, 0},
    {"PacedBothWaysAt9600", 9600, 0},
    {"AdapterLatencyAt115200", 115200, 16},
};

} // namespace

TEST_P(EarlierProgram, LateAnswerNeverBecomesTheFirstCallsValue)
{
    const EarlierProgramRow &row = GetParam();
    leaveALateAnswer();
    LatencyRelay relay;
    LogList list = deviceList({makeItem("DM200", Word)}, "3000");
    list.device.properties["baudrate"] = QString::number(row.baud > 0 ? row.baud : 9600);
    if (row.relayDelayMs > 0) {
        ASSERT_TRUE(relay.start(plc.devicePath(), row.relayDelayMs)) << relay.errorText().toStdString();
        list.device.properties["serial_port"] = relay.devicePath();
    }

    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_EQ(list.items[0].values.value(Value), QString::number(0x2222)) << "0x1111 is DM100's late answer";
    EXPECT_TRUE(logged("The line hands every command back"));
}

INSTANTIATE_TEST_SUITE_P(Rows, EarlierProgram, ::testing::ValuesIn(earlierProgramRows), RowName());

// A line that paces the answers but hands commands over at once (an
// emulator, or a bridge whose far side runs faster): the marker's copy comes
// in what would be an echo's time, and is the unit's all the same.
TEST_F(PluginFixture, AnswersPacedAndCommandsNotAreReadRight)
{
    plc.setBaud(9600, 11);
    plc.setWord('D', 1, 11);
    plc.setWord('D', 2, 22);
    LogList list = deviceList({makeItem("DM1", Int16), makeItem("DM2", Int16)}, "200");
    EXPECT_EQ(plugin->readData(&list), 1) << list.device.lastError.toStdString();
    EXPECT_EQ(list.items[0].values.value(Value), "11");
    EXPECT_EQ(list.items[1].values.value(Value), "22");
    EXPECT_EQ(markerCount(plc.commands()), 1);
}
