// A call that ends at a time-out says what the line did: the device's text
// keeps its beginning and names what came back, the cause that explains
// the rest.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/rowname.h"

namespace {

struct FailureRow {
    const char *name;
    SimulatedPlc::Behaviour answers; // to every command
    bool echo;
    const char *deviceError;
};

void PrintTo(const FailureRow &row, std::ostream *out)
{
    *out << row.name;
}

SimulatedPlc::Behaviour answering(void (*shape)(SimulatedPlc::Behaviour &))
{
    SimulatedPlc::Behaviour how;
    shape(how);
    return how;
}

const FailureRow failureRows[] = {
    {"Silent", answering([](SimulatedPlc::Behaviour &b) { b.silent = true; }), false, NothingCameBack},
    {"WrongBaudOrParity", answering([](SimulatedPlc::Behaviour &b) { b.corruptFcs = true; }), false,
     OnlyDamagedCameBack},
    {"AnotherUnit", answering([](SimulatedPlc::Behaviour &b) { b.answerUnit = 1; }), false, OnlyMisfitsCameBack},
    {"CpuError", answering([](SimulatedPlc::Behaviour &b) { b.endCode = "21"; }), false,
     "Timeout: the PLC answered end code 21: An error occurred in the PC\u2019s CPU."},
    {"EchoOfASilentUnit", answering([](SimulatedPlc::Behaviour &b) { b.silent = true; }), true, OnlyEchoCameBack},
};

class FailureText : public PluginFixture, public ::testing::WithParamInterface<FailureRow>
{
};

} // namespace

TEST_P(FailureText, NamesWhatCameBack)
{
    const FailureRow &row = GetParam();
    plc.setEcho(row.echo);
    plc.setBehaviour(row.answers);
    LogList list = deviceList({makeItem("DM1", Int16, "old")}, "100");

    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_EQ(list.device.lastError, QString::fromUtf8(row.deviceError));
    EXPECT_EQ(list.items[0].values.value(QStringLiteral("value")), "old");
}

INSTANTIATE_TEST_SUITE_P(Rows, FailureText, ::testing::ValuesIn(failureRows), RowName());

// The unit answered the marker and the bit's word read, and then nothing:
// only the write's acknowledgement was lost, and the value may be written.
TEST_F(PluginFixture, LostAcknowledgementOfAWriteIsNamed)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 1, silent);
    LogList list = deviceList({makeItem("DM1.2", Bool, "1")}, "100");

    EXPECT_EQ(plugin->writeData(&list), 1);
    EXPECT_EQ(list.device.lastError, WriteUnconfirmed);
    EXPECT_EQ(list.items[0].item.lastError, "Timeout: write not confirmed");
}

namespace {

struct CutOffRow {
    const char *name;
    bool write;
    int baud; // the PLC's pace on the line; 0: as fast as the line takes it
    SimulatedPlc::Behaviour answers; // to the item's command
    int result;
    const char *deviceError;
    const char *itemError;
};

void PrintTo(const CutOffRow &row, std::ostream *out)
{
    *out << row.name;
}

// The wait is the time-out, 400 ms, and both frames' wire time at the
// device's 9600 baud, some 35 ms: at 150 baud the answer's first character
// is in after 73 ms and its end after 800 ms or more, each some 360 ms from
// the deadline, however slowly the machine runs; split by a pause, the
// first half is in at once and the end three seconds later.
const int CutOffTimeoutMs = 400;
const int SlowBaud = 150;

const CutOffRow cutOffRows[] = {
    {"ReadPacedSlowerThanTheTimeOut", false, SlowBaud, {}, 0, AnswerUnfinished, ""},
    {"ReadWhoseEndComesAfterAPause", false, 0,
     answering([](SimulatedPlc::Behaviour &b) {
         b.pieces = 2;
         b.gapMs = 3000;
     }),
     0, AnswerUnfinished, ""},
    {"ReadNotAnswered", false, 0, answering([](SimulatedPlc::Behaviour &b) { b.silent = true; }), 0,
     NothingCameBack, ""},
    // An answer on its way says more than that the write went unconfirmed,
    // which the item still says.
    {"WritePacedSlowerThanTheTimeOut", true, SlowBaud, {}, 1, WriteAnswerUnfinished,
     "Timeout: write not confirmed"},
};

class CutOffAnswer : public PluginFixture, public ::testing::WithParamInterface<CutOffRow>
{
};

} // namespace

// On a line in step, the item's own answer begins before the deadline and
// ends after it, or does not come at all: the device's text tells the two
// apart, and nothing of what came is stored.
TEST_P(CutOffAnswer, IsNamedAndNothingOfItStored)
{
    const CutOffRow &row = GetParam();
    LogList warmUp = deviceList({makeItem("DM1", Int16)}, QString::number(CutOffTimeoutMs));
    ASSERT_EQ(plugin->readData(&warmUp), 1) << warmUp.device.lastError.toStdString();
    plc.setWord('D', 1, 0x1234);
    plc.setBaud(row.baud);
    plc.setBehaviourFor(firstItemCommandOfNextCall(), row.answers);
    LogList list = deviceList({makeItem("DM1", Int16, row.write ? "5" : "old")}, QString::number(CutOffTimeoutMs));

    EXPECT_EQ(row.write ? plugin->writeData(&list) : plugin->readData(&list), row.result);
    EXPECT_EQ(list.device.lastError.toStdString(), row.deviceError);
    EXPECT_EQ(list.items[0].item.lastError.toStdString(), row.itemError);
    EXPECT_EQ(list.items[0].values.value(QStringLiteral("value")), row.write ? "5" : "old");
}

INSTANTIATE_TEST_SUITE_P(Rows, CutOffAnswer, ::testing::ValuesIn(cutOffRows), RowName());
