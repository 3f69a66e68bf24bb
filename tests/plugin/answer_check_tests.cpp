// Every value stored is the answer to that item's own command: frames that
// do not fit the command, come twice or come late are never taken, a frame
// that cannot be sent never looks served, and a call that ends early tells
// the device why before it gives the line back.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/markers.h"
#include "tests/support/rowname.h"

#include <QElapsedTimer>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString Value = QStringLiteral("value");
// Short, so that the rows that must time out do not take long.
const QString TimeoutMs = QStringLiteral("200");

QString valueOf(const DataItem &item)
{
    return item.values.value(Value);
}

int discardedFrames(const QStringList &log)
{
    int count = 0;
    for (const QString &line : log)
        count += line.startsWith(QLatin1String("Discarded a frame that is not the answer: ")) ? 1 : 0;
    return count;
}

struct MisfitRow {
    const char *name;
    int dataType;
    SimulatedPlc::Behaviour answer;
};

void PrintTo(const MisfitRow &row, std::ostream *out)
{
    *out << row.name;
}

SimulatedPlc::Behaviour misfit(void (*shape)(SimulatedPlc::Behaviour &))
{
    SimulatedPlc::Behaviour how;
    shape(how);
    return how;
}

// Each answer has a sound FCS; only what it says does not fit a read of
// DM100 (and DM101 for Int32).
const MisfitRow misfitRows[] = {
    {"OtherUnit", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.answerUnit = 1; })},
    {"OtherAreaHeader", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.answerHeader = "RH"; })},
    {"WriteHeader", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.answerHeader = "WD"; })},
    {"NoDataWords", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.extraWords = -1; })},
    {"OneWordShort", Int32, misfit([](SimulatedPlc::Behaviour &b) { b.extraWords = -1; })},
    {"OneWordExtra", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.extraWords = 1; })},
    {"NonHexData", Int16, misfit([](SimulatedPlc::Behaviour &b) { b.nonHexData = true; })},
};

class MisfitAnswer : public PluginFixture, public ::testing::WithParamInterface<MisfitRow>
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        plc.setWord('D', 100, 0x1234);
        plc.setWord('D', 101, 0x5678);
    }
};

} // namespace

TEST_P(MisfitAnswer, AloneIsNoAnswerAndStoresNothing)
{
    const MisfitRow &row = GetParam();
    plc.setBehaviourFor(FirstItemCommand, row.answer);
    LogList list = deviceList({makeItem("DM100", row.dataType, "old")}, TimeoutMs);

    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, OnlyMisfitsCameBack);
    EXPECT_EQ(valueOf(list.items[0]), "old");
    EXPECT_EQ(discardedFrames(logTexts()), 1);
    expectLockBalancedBeforeClose(1);
}

TEST_P(MisfitAnswer, FollowedByTheAnswerTakesTheAnswer)
{
    const MisfitRow &row = GetParam();
    SimulatedPlc::Behaviour how = row.answer;
    how.thenTrueAnswer = true;
    plc.setBehaviourFor(FirstItemCommand, how);
    plc.setWord('D', 200, 7);
    LogList list = deviceList({makeItem("DM100", row.dataType), makeItem("DM200", Int16)}, TimeoutMs);

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), row.dataType == Int32 ? "1450709556" : "4660");
    EXPECT_EQ(valueOf(list.items[1]), "7");
    EXPECT_TRUE(list.device.lastError.isEmpty());
    EXPECT_EQ(discardedFrames(logTexts()), 1);
}

// The word a bit is written into must be the word the PLC holds: a misfit
// answer to the word read writes nothing.
TEST_P(MisfitAnswer, ToABitsWordReadWritesNothing)
{
    plc.setBehaviourFor(FirstItemCommand, GetParam().answer);
    LogList list = deviceList({makeItem("DM100.3", Bool, "1")}, TimeoutMs);

    EXPECT_EQ(plugin->writeData(&list), 0);
    EXPECT_EQ(list.device.lastError, OnlyMisfitsCameBack);
    EXPECT_EQ(plc.word('D', 100), 0x1234);
    EXPECT_EQ(itemCommandCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Rows, MisfitAnswer, ::testing::ValuesIn(misfitRows), RowName());

// An answer sent twice: the copy must not become the answer to the next
// item's command, in a read or in a bit write.
TEST_F(PluginFixture, RepeatedAnswerIsNotTakenForTheNextItem)
{
    plc.setWord('D', 1, 0x1111);
    plc.setWord('D', 2, 0x2222);
    plc.setWord('D', 3, 0x3333);
    SimulatedPlc::Behaviour twice;
    twice.repeats = 2;
    for (int repeated = 0; repeated < 3; ++repeated) {
        SCOPED_TRACE(repeated);
        plc.setBehaviourFor(firstItemCommandOfNextCall() + repeated, twice);
        LogList list = deviceList({makeItem("DM1", Word), makeItem("DM2", Word), makeItem("DM3", Word)}, TimeoutMs);
        EXPECT_EQ(plugin->readData(&list), 1);
        EXPECT_EQ(valueOf(list.items[0]), "4369");
        EXPECT_EQ(valueOf(list.items[1]), "8738");
        EXPECT_EQ(valueOf(list.items[2]), "13107");
    }
}

TEST_F(PluginFixture, RepeatedAnswerIsNotWrittenBackAsTheNextBitsWord)
{
    // The word read of the first bit, then the answer to its write.
    for (int repeated : {0, 1}) {
        SCOPED_TRACE(repeated);
        plc.setWord('D', 100, 0x1111);
        plc.setWord('D', 200, 0x2222);
        SimulatedPlc::Behaviour twice;
        twice.repeats = 2;
        plc.setBehaviourFor(firstItemCommandOfNextCall() + repeated, twice);
        LogList list = deviceList({makeItem("DM100.3", Bool, "1"), makeItem("DM200.3", Bool, "1")}, TimeoutMs);
        EXPECT_EQ(plugin->writeData(&list), 1);
        EXPECT_EQ(plc.word('D', 100), 0x1119);
        EXPECT_EQ(plc.word('D', 200), 0x222A);
    }
}

namespace {

struct LateRow {
    const char *name;
    bool write; // the next call writes a bit of the word it reads
};

void PrintTo(const LateRow &row, std::ostream *out)
{
    *out << row.name;
}

class LateAnswer : public PluginFixture, public ::testing::WithParamInterface<LateRow>
{
};

} // namespace

// The answer comes 300 ms after a command that waited 200: the call that
// timed out keeps the line until its marker is back, which is after the late
// answer, so the next call at once gets its own answer.
TEST_P(LateAnswer, IsNeverTakenByTheNextCall)
{
    plc.setWord('D', 100, 0x1111);
    plc.setWord('D', 200, 0x2222);
    SimulatedPlc::Behaviour late;
    late.delayMs = 300;
    plc.setBehaviourFor(FirstItemCommand, late);

    LogList first = deviceList({makeItem("DM100", Word)}, TimeoutMs);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plugin->readData(&first), 0);
    EXPECT_EQ(first.device.lastError, NothingCameBack);
    // The late answer, then the marker; no more.
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_LT(clock.elapsed(), 1000);

    if (GetParam().write) {
        LogList second = deviceList({makeItem("DM200.3", Bool, "1")}, TimeoutMs);
        EXPECT_EQ(plugin->writeData(&second), 1);
        EXPECT_TRUE(second.device.lastError.isEmpty());
        EXPECT_EQ(plc.word('D', 200), 0x222A);
    } else {
        LogList second = deviceList({makeItem("DM200", Word)}, TimeoutMs);
        EXPECT_EQ(plugin->readData(&second), 1);
        EXPECT_EQ(valueOf(second.items[0]), "8738");
    }
    EXPECT_EQ(plc.word('D', 100), 0x1111);
}

INSTANTIATE_TEST_SUITE_P(Rows, LateAnswer, ::testing::Values(LateRow{"Read", false}, LateRow{"BitWrite", true}),
                         RowName());

namespace {

struct TimeoutPathRow {
    const char *name;
    QList<DataItem> items;
    bool write;
    int silentCommand;
    const char *deviceError;
    int result;
};

void PrintTo(const TimeoutPathRow &row, std::ostream *out)
{
    *out << row.name;
}

class TimeoutPath : public PluginFixture, public ::testing::WithParamInterface<TimeoutPathRow>
{
};

const TimeoutPathRow timeoutPathRows[] = {
    {"Read", {makeItem("DM1", Int16)}, false, 0, NothingCameBack, 0},
    {"BitsWordRead", {makeItem("DM1.2", Bool, "1")}, true, 0, NothingCameBack, 0},
    {"BitWrite", {makeItem("DM1.2", Bool, "1")}, true, 1, WriteUnconfirmed, 1},
    {"WordWrite", {makeItem("DM1", Int16, "5")}, true, 0, WriteUnconfirmed, 1},
};

} // namespace

// The host may look at the device the moment the line is free again.
TEST_P(TimeoutPath, TellsTheDeviceBeforeGivingTheLineBack)
{
    const TimeoutPathRow &row = GetParam();
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + row.silentCommand, silent);
    LogList list = deviceList(row.items, TimeoutMs);
    QStringList errorAtUnlock;
    HostMonitor::setUnlockHook([&](const QString &) { errorAtUnlock.append(list.device.lastError); });

    EXPECT_EQ(row.write ? plugin->writeData(&list) : plugin->readData(&list), row.result);
    EXPECT_EQ(errorAtUnlock, QStringList{QString::fromLatin1(row.deviceError)});
}

INSTANTIATE_TEST_SUITE_P(Rows, TimeoutPath, ::testing::ValuesIn(timeoutPathRows), RowName());

namespace {

// A line whose output queue is full: the PLC has stopped reading and the
// queue is filled from a descriptor of the test's own.
class FullLine : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        plc.setReading(false);
        filler = ::open(plc.devicePath().toUtf8().constData(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(filler, 0);
        // The kernel moves queued bytes on behind the writer's back, so the
        // queue counts as full only once it takes nothing after a pause too.
        const QByteArray noise(1024, 'x');
        for (int block = 0, refusals = 0; refusals < 3; ++block) {
            ASSERT_LT(block, 10000) << "the line never filled up";
            if (::write(filler, noise.constData(), size_t(noise.size())) > 0) {
                refusals = 0;
                continue;
            }
            ASSERT_EQ(errno, EAGAIN);
            ++refusals;
            ::usleep(20000);
        }
    }
    void TearDown() override
    {
        plc.setReading(true);
        if (filler >= 0)
            ::close(filler);
        PluginFixture::TearDown();
    }

    int filler = -1;
};

} // namespace

TEST_F(FullLine, WriteThatCannotBeSentIsNeverReportedWritten)
{
    LogList list = deviceList({makeItem("DM1", Int16, "5"), makeItem("DM2", Int16, "6")}, TimeoutMs);
    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_EQ(list.device.lastError, WriteCouldNotSend);
    EXPECT_EQ(list.items[0].item.lastError, " PLC: Command not sent");
    EXPECT_EQ(list.items[1].item.lastError, "Not written: the call ended at a time-out")
        << "the call must end at the first frame not sent";
    EXPECT_FALSE(logTexts().filter(QStringLiteral("to serial port. Err: Resource temporarily unavailable")).isEmpty());
}

TEST_F(FullLine, ReadThatCannotBeSentEndsWithAnError)
{
    LogList list = deviceList({makeItem("DM1", Int16, "old")}, TimeoutMs);
    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, CouldNotSend);
    EXPECT_EQ(list.items[0].item.lastError, " PLC: Command not sent");
    EXPECT_EQ(valueOf(list.items[0]), "old");
}

// Trouble on the last item of a call: the line is given back once a marker
// is back, so that nothing of it can meet the next caller's command.
TEST_F(PluginFixture, TroubleAtTheEndOfACallIsSettledBeforeTheLineIsGivenBack)
{
    plc.setWord('D', 1, 0x0101);
    SimulatedPlc::Behaviour misfitFirst;
    misfitFirst.answerUnit = 5;
    misfitFirst.thenTrueAnswer = true;
    plc.setBehaviourFor(FirstItemCommand, misfitFirst);
    LogList list = deviceList({makeItem("DM1", Word)}, TimeoutMs);
    int markersBeforeUnlock = 0;
    HostMonitor::setUnlockHook([&](const QString &) { markersBeforeUnlock = markerCount(plc.commands()); });

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(valueOf(list.items[0]), "257");
    EXPECT_EQ(markersBeforeUnlock, 2);
    EXPECT_FALSE(logTexts().join('\n').contains("out of step"));
}
