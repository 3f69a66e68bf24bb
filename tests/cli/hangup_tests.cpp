// A closed terminal or ssh session: SIGHUP stops a command between two items
// as SIGTERM does, unless the program was started with it ignored, and a
// report that can no longer be written changes neither the exit status nor
// the port's settings, which are put back.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/pseudoterminal.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <csignal>
#include <ostream>
#include <vector>

#include <termios.h>
#include <unistd.h>

namespace {

enum class Output {
    Pipes,        // read by the test to the end
    ClosedPipes,  // nobody reads: EPIPE
    GoneTerminal  // a terminal whose far end has closed: EIO
};

struct HangUpRow {
    const char *name;
    std::vector<const char *> through; // what starts the program, if not the test
    int signal;
    Output output;
    int exitStatus;
    int written; // of DM1 to DM4
};

void PrintTo(const HangUpRow &row, std::ostream *out)
{
    *out << row.name;
}

// The PLC answers each command late, so the signal comes while an item is
// under way; the port is in cooked mode, which a call changes to raw until
// it puts the port's settings back.
class HangUp : public CliTest, public ::testing::WithParamInterface<HangUpRow>
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        SimulatedPlc::Behaviour slow;
        slow.delayMs = 300;
        plc.setBehaviour(slow);
        ASSERT_TRUE(portSettings(&before));
        before.c_lflag |= ICANON | ECHO | ISIG;
        before.c_iflag |= ICRNL | IXON;
        before.c_oflag |= OPOST | ONLCR;
        const int fd = openTerminal(plc.devicePath());
        ASSERT_GE(fd, 0);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &before), 0);
        close(fd);
    }

    bool portSettings(termios *settings) const
    {
        const int fd = openTerminal(plc.devicePath());
        const bool ok = fd >= 0 && tcgetattr(fd, settings) == 0;
        if (fd >= 0)
            close(fd);
        return ok;
    }

    termios before = {};
};

TEST_P(HangUp, StopsBetweenItemsUnlessIgnoredAndPutsThePortsSettingsBack)
{
    const HangUpRow &row = GetParam();
    PseudoTerminal terminal;
    if (row.output == Output::GoneTerminal) {
        ASSERT_TRUE(terminal.open()) << terminal.errorText().toStdString();
    }
    QStringList through;
    for (const char *word : row.through)
        through.append(fmt(word));
    // One call per item, so that the stop falls between two of them.
    RunningHostlink write(through,
                          onPlc({"write", "--block-words", "1", "DM1:int16=1", "DM2:int16=2", "DM3:int16=3",
                                 "DM4:int16=4"}),
                          terminal.terminalPath());
    ASSERT_TRUE(write.started());
    ASSERT_TRUE(plc.waitForCommands(FirstItemCommand + 2, 10000));
    if (row.output == Output::GoneTerminal)
        terminal.closeMaster();
    if (row.output == Output::ClosedPipes)
        write.closeOutput();
    const ProgramRun end = write.stopWith(row.signal);
    EXPECT_TRUE(end.finished) << "killed by a signal";
    EXPECT_EQ(end.exitStatus, row.exitStatus) << end.err.toStdString();
    for (int word = 1; word <= 4; ++word)
        EXPECT_EQ(plc.word('D', word), word <= row.written ? word : 0) << "DM" << word;
    if (row.output == Output::Pipes && row.exitStatus != 0) {
        EXPECT_TRUE(end.err.contains(QStringLiteral("hostlink: interrupted by SIGHUP after %1 of 4 items\n")
                                         .arg(row.written)))
            << end.err.toStdString();
        EXPECT_EQ(tableValues(end.outLines(), 0).value("DM3:int16"), "-");
    }
    termios after;
    ASSERT_TRUE(portSettings(&after));
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    EXPECT_EQ(after.c_oflag, before.c_oflag);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, HangUp,
    ::testing::Values(HangUpRow{"LikeSigterm", {}, SIGHUP, Output::Pipes, 128 + SIGHUP, 2},
                      HangUpRow{"WithTheTerminalGone", {}, SIGHUP, Output::GoneTerminal, 128 + SIGHUP, 2},
                      HangUpRow{"SigtermWithNoReaderAndSigpipeIgnored",
                                {"sh", "-c", "trap '' PIPE; exec \"$0\" \"$@\""}, SIGTERM, Output::ClosedPipes,
                                128 + SIGTERM, 2},
                      HangUpRow{"IgnoredUnderNohup", {"nohup"}, SIGHUP, Output::Pipes, 0, 4}),
    RowName());

} // namespace
