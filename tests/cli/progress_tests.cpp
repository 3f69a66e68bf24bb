// A person at a terminal sees where a long command is; a file or a pipe
// gets exactly what it got without that. Each command is run twice: with
// standard error on a terminal and on a pipe.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <QRegularExpression>
#include <QSet>

#include <ostream>
#include <vector>

namespace {

const QString clearLine = QStringLiteral("\r\033[K");

// What a terminal's bytes hold: the texts of the status line, as drawn one
// after the other, and the rest, which is what else was written to it.
struct Screen {
    QStringList statuses;
    QString messages;
    bool clearedAtEnd = false;
};

// Every draw of the status line begins by clearing it and ends without a
// newline; a message written over it follows a clear and ends with one.
Screen screenOf(const QString &bytes)
{
    Screen screen;
    const QStringList pieces = bytes.split(clearLine);
    screen.messages = pieces.first();
    for (int i = 1; i < pieces.size(); ++i) {
        if (pieces[i].endsWith(QLatin1Char('\n')))
            screen.messages += pieces[i];
        else if (!pieces[i].isEmpty())
            screen.statuses.append(pieces[i]);
    }
    screen.clearedAtEnd = pieces.size() > 1 && pieces.last().isEmpty();
    return screen;
}

struct ProgressRow {
    const char *name;
    int plcBaud; // how fast the simulated PLC takes commands and answers (0: at once)
    std::vector<const char *> arguments; // after the port
    // Each the beginning of some status text, before its "; N s"; none:
    // the terminal gets no status line.
    std::vector<const char *> statuses;
    int answerBaud = 0; // the one line speed the PLC answers at; 0: any
};

void PrintTo(const ProgressRow &row, std::ostream *out)
{
    *out << row.name;
}

class Progress : public CliTest, public ::testing::WithParamInterface<ProgressRow>
{
};

// What the terminal shows besides the status line is what the pipe got,
// the status line moves (at least two texts), and it is gone at the end.
TEST_P(Progress, IsShownOnATerminalOnlyAndLeavesTheOutputAsItIs)
{
    const ProgressRow &row = GetParam();
    plc.setBaud(row.plcBaud);
    plc.setPaceCommands(true);
    plc.setAnswerOnlyAtBaud(row.answerBaud);
    QStringList arguments = {fmt(row.arguments.front())};
    for (size_t i = 1; i < row.arguments.size(); ++i)
        arguments.append(fmt(row.arguments[i]));
    arguments = onPlc(arguments);

    const ProgramRun piped = runHostlink(arguments, 60000);
    const ProgramRun onTerminal = runHostlinkOnTerminal(arguments, 60000);
    ASSERT_TRUE(piped.finished);
    ASSERT_TRUE(onTerminal.finished);
    EXPECT_EQ(onTerminal.exitStatus, piped.exitStatus);
    EXPECT_FALSE(piped.out.isEmpty());
    EXPECT_EQ(onTerminal.out, piped.out);
    EXPECT_FALSE(piped.err.contains('\r')) << piped.err.toStdString();
    EXPECT_FALSE(piped.err.contains('\033')) << piped.err.toStdString();

    const Screen screen = screenOf(onTerminal.err);
    EXPECT_EQ(screen.messages, piped.err);
    if (row.statuses.empty()) {
        EXPECT_EQ(screen.statuses, QStringList());
        return;
    }
    EXPECT_TRUE(screen.clearedAtEnd) << onTerminal.err.toStdString();
    for (const char *expected : row.statuses) {
        const QString beginning = QStringLiteral("hostlink: ") + fmt(expected) + QStringLiteral("; ");
        bool seen = false;
        for (const QString &status : screen.statuses)
            seen = seen || status.startsWith(beginning);
        EXPECT_TRUE(seen) << expected << "\n" << screen.statuses.join('\n').toStdString();
    }
    for (const QString &status : screen.statuses)
        EXPECT_TRUE(status.contains(QRegularExpression("; \\d+ s$"))) << status.toStdString();
    EXPECT_GE(QSet<QString>(screen.statuses.begin(), screen.statuses.end()).size(), 2);
}

// At 1200 baud 7E2 a word's read takes 32 characters (2.9 s for ten), a
// word's write 28; blocks of 30 words 148 characters each.
INSTANTIATE_TEST_SUITE_P(
    Cli, Progress,
    ::testing::Values(
        ProgressRow{"ReadOfItemByItemAboveTwoSeconds", 1200,
                    {"read", "--baud", "1200", "--block-words", "1", "DM0:int16*7"},
                    {"reading 7 items, about 2 s on the wire at 1200 baud: 0 done",
                     "reading 7 items, about 2 s on the wire at 1200 baud: 6 done"}},
        ProgressRow{"ReadOfTwoSecondsOrLess", 1200,
                    {"read", "--baud", "1200", "--block-words", "1", "DM0:int16*6"}, {}},
        ProgressRow{"ReadInOneCallByDefault", 1200, {"read", "--baud", "1200", "DM0:int16*60"},
                    {"reading 60 items in one call, about 3 s on the wire at 1200 baud"}},
        ProgressRow{"WriteOfItemByItem", 1200,
                    {"write", "--baud", "1200", "--block-words", "1", "DM1:int16=1", "DM2:int16=2", "DM3:int16=3",
                     "DM4:int16=4", "DM5:int16=5", "DM6:int16=6", "DM7:int16=7", "DM8:int16=8"},
                    {"writing 8 items, about 2 s on the wire at 1200 baud: 0 done",
                     "writing 8 items, about 2 s on the wire at 1200 baud: 7 done"}},
        ProgressRow{"Scan", 0, {"scan", "--units", "0-2", "--timeout", "50"},
                    {"unit 0 (0 to 2) at 9600 baud 7E2; found so far: none",
                     "unit 2 (0 to 2) at 9600 baud 7E2; found so far: 0"}},
        ProgressRow{"ScanOfEveryLineSetting", 0, {"scan", "--units", "0", "--timeout", "50", "--line"},
                    {"unit 0 (0 to 0) at 9600 baud 7E2, setting 1 of 36; found so far: none",
                     "unit 0 (0 to 0) at 1200 baud 7E2, setting 2 of 36; found so far: none"},
                    1200}),
    RowName());

} // namespace
