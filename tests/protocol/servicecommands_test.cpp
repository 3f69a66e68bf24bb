#include "protocol/servicecommands.h"
#include "tests/protocol/testsupport.h"

namespace protocol_test {

// --- the status read's data: the mode by bits 9-8, and the message --------

struct StatusRow {
    const char *name;
    const char *data; // after the end code
    int bits;
    const char *mode;
    int setModeNumber;
    const char *message;
};

class StatusData : public testing::TestWithParam<StatusRow> {};

TEST_P(StatusData, ModeAsStatusAndSetModeNameItAndTheMessage)
{
    const StatusRow &row = GetParam();
    const int bits = ServiceCommands::modeBits(row.data);
    EXPECT_EQ(bits, row.bits);
    EXPECT_EQ(ServiceCommands::modeName(bits), QString::fromLatin1(row.mode));
    EXPECT_EQ(ServiceCommands::modeNumber(bits), row.setModeNumber);
    EXPECT_EQ(ServiceCommands::message(row.data), QByteArray(row.message));
}

INSTANTIATE_TEST_SUITE_P(ServiceCommands, StatusData, testing::Values(
    StatusRow{"Program", "0000", 0, "PROGRAM", 0, ""},
    StatusRow{"Run", "0200", 2, "RUN", 3, ""},
    StatusRow{"Monitor", "0300", 3, "MONITOR", 2, ""},
    StatusRow{"ProgramAreaBitsLeftOut", "02FF", 2, "RUN", 3, ""},
    StatusRow{"NoModeHasBits01", "0100", 1, "unknown (bits 01)", -1, ""},
    StatusRow{"MessageWithoutItsBlanks", "0300PUMP 2 OVERLOAD ", 3, "MONITOR", 2, "PUMP 2 OVERLOAD"},
    StatusRow{"NoStatusDigits", "03", -1, "", -1, ""}
), RowName());

} // namespace protocol_test
