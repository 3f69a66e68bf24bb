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
