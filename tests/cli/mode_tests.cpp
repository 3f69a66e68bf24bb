// The mode command against the simulated PLC, whose mode and commands are
// the oracle: what it reads, what it changes, and that without consent
// nothing at all goes out.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/markers.h"
#include "tests/support/rowname.h"
#include "tools/ptypair.h"

#include <gtest/gtest.h>

#include <QJsonObject>

#include <ostream>

#include <unistd.h>

namespace {

// The commands the PLC got, the driver's sync markers left out; the
// status reads stay, the one that learns the echo among them.
QList<QByteArray> sentHeaders(const SimulatedPlc &plc)
{
    QList<QByteArray> headers;
    for (const QByteArray &frame : plc.commands()) {
        if (!isMarker(frame))
            headers.append(frame.mid(3, frame.size() - 3 - 4));
    }
    return headers;
}

struct ChangeRow {
    const char *name;
    SimulatedPlc::Mode from;
    const char *target; // as typed
    bool echo;          // the line hands every command back
    const char *before;
    const char *after;
    const char *sent; // the mode change's header and parameters
    SimulatedPlc::Mode to;
};

void PrintTo(const ChangeRow &row, std::ostream *out)
{
    *out << row.name;
}

class ModeChanges : public CliTest, public ::testing::WithParamInterface<ChangeRow>
{
};

// The change to PROGRAM is answered with a frame byte for byte the
// command's: on an echoing line and on a quiet one, it is the answer.
const ChangeRow changeRows[] = {
    {"MonitorToProgram", SimulatedPlc::Mode::Monitor, "program", false, "MONITOR", "PROGRAM", "SC00",
     SimulatedPlc::Mode::Program},
    {"ToProgramInCapitalsOnAnEchoingLine", SimulatedPlc::Mode::Run, "PROGRAM", true, "RUN", "PROGRAM", "SC00",
     SimulatedPlc::Mode::Program},
    {"ProgramToRun", SimulatedPlc::Mode::Program, "run", false, "PROGRAM", "RUN", "SC03", SimulatedPlc::Mode::Run},
    {"RunToMonitorOnAnEchoingLine", SimulatedPlc::Mode::Run, "monitor", true, "RUN", "MONITOR", "SC02",
     SimulatedPlc::Mode::Monitor},
};

} // namespace

// With --yes: the mode read, changed with SC, and read back with MS.
TEST_P(ModeChanges, SendTheChangeAndReadTheModeBeforeAndAfter)
{
    const ChangeRow &row = GetParam();
    plc.setMode(row.from);
    plc.setEcho(row.echo);
    const ProgramRun run = runHostlink(onPlc({"mode", "--yes", row.target}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines(), (QStringList{QStringLiteral("before   ") + row.before,
                                           QStringLiteral("after    ") + row.after}));
    EXPECT_EQ(run.err, QString());
    EXPECT_EQ(plc.mode(), row.to);
    EXPECT_EQ(sentHeaders(plc), (QList<QByteArray>{"MS", "MS", row.sent, "MS"}));
}

INSTANTIATE_TEST_SUITE_P(Cli, ModeChanges, ::testing::ValuesIn(changeRows), RowName());

TEST_F(CliTest, ModeAloneReadsTheModeAndChangesNothing)
{
    plc.setMode(SimulatedPlc::Mode::Run);
    const ProgramRun run = runHostlink(onPlc({"mode"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines(), QStringList{"mode     RUN"});
    EXPECT_EQ(sentHeaders(plc), (QList<QByteArray>{"MS", "MS"}));

    const QJsonObject document = runHostlink(onPlc({"mode", "--json"})).json();
    EXPECT_EQ(document.value("command").toString(), "mode");
    EXPECT_EQ(document.value("mode").toString(), "RUN");
    EXPECT_TRUE(document.value("requested").isNull());
    EXPECT_TRUE(document.value("error").isNull());
    EXPECT_EQ(plc.mode(), SimulatedPlc::Mode::Run);
}

// Standard input from a pipe: no one to ask, so a usage error, and not a
// byte goes to the PLC, not even the status read.
TEST_F(CliTest, AModeChangeWithoutConsentSendsNothing)
{
    for (const QStringList &format : {QStringList(), QStringList{"--json"}}) {
        SCOPED_TRACE(format.join(' ').toStdString());
        const ProgramRun run = runHostlink(onPlc(QStringList{"mode"} + format + QStringList{"program"}));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.startsWith("hostlink: the mode is left as it is: changing it starts or stops the "
                                       "machine, so it is changed only with --yes or after 'yes' typed at a "
                                       "terminal, and standard input is no terminal\n"))
            << run.err.toStdString();
        EXPECT_TRUE(run.err.endsWith("Try 'hostlink mode --help'\n")) << run.err.toStdString();
    }
    EXPECT_EQ(plc.commandCount(), 0);
    EXPECT_EQ(plc.mode(), SimulatedPlc::Mode::Monitor);
}

namespace {

struct TypedRow {
    const char *name;
    QByteArray typed;
    bool changes;
};

void PrintTo(const TypedRow &row, std::ostream *out)
{
    *out << row.name;
}

class TypedAnswers : public CliTest, public ::testing::WithParamInterface<TypedRow>
{
};

// Cooked, as a terminal is: a line goes to the program at its end, and
// Ctrl-D at the start of one is the end of input.
const TypedRow typedRows[] = {
    {"Yes", "yes\n", true},
    {"YesWithBlanks", "  yes \n", true},
    {"Y", "y\n", false},
    {"No", "no\n", false},
    {"YesAndMore", "yes please\n", false},
    {"EmptyLine", "\n", false},
    {"EndOfInput", "\x04", false},
};

} // namespace

// The answer is typed at a pseudo-terminal that is the program's standard
// input; before it, the question names the unit, the port and the mode.
TEST_P(TypedAnswers, OnlyYesChangesTheMode)
{
    const TypedRow &row = GetParam();
    const PtyPair terminal = openPtyPair(PtyMode::Cooked);
    ASSERT_TRUE(terminal.isOpen()) << terminal.error.toStdString();
    ASSERT_EQ(write(terminal.master, row.typed.constData(), size_t(row.typed.size())), row.typed.size());
    const ProgramRun run = runHostlinkOnTerminal(terminal.terminal, onPlc({"mode", "run"}));
    close(terminal.master);
    close(terminal.terminal);
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.err.startsWith("hostlink: change unit 0 on " + plc.devicePath() +
                                   " to RUN mode? Changing the mode starts or stops the machine the PLC runs. "
                                   "Type yes to change it: "))
        << run.err.toStdString();
    if (row.changes) {
        EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
        EXPECT_EQ(run.outLines(), (QStringList{"before   MONITOR", "after    RUN"}));
        EXPECT_EQ(plc.mode(), SimulatedPlc::Mode::Run);
    } else {
        EXPECT_EQ(run.exitStatus, 1);
        EXPECT_EQ(run.out, QString());
        EXPECT_TRUE(run.err.endsWith("hostlink: the mode is left as it is: the answer was not 'yes'; nothing was "
                                     "sent\n"))
            << run.err.toStdString();
        EXPECT_EQ(plc.commandCount(), 0);
        EXPECT_EQ(plc.mode(), SimulatedPlc::Mode::Monitor);
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, TypedAnswers, ::testing::ValuesIn(typedRows), RowName());

// A unit whose key switch forbids the change answers with its end code:
// the catalogue's text names it, and the mode read back is the one kept.
TEST_F(CliTest, AChangeThePlcRefusesSaysWhyAndShowsTheModeKept)
{
    plc.setModeChangeRefusal("0D");
    const ProgramRun run = runHostlink(onPlc({"mode", "--yes", "program"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.outLines(), (QStringList{"before   MONITOR", "after    MONITOR"}));
    EXPECT_EQ(run.err, fmt("hostlink: the PLC refused the change to PROGRAM mode with end code 0D (Execution was "
                           "not possible because the Host Link Unit\u2019s keyswitch is set to LOCAL mode or because "
                           "the command was sent to a C2000H CPU that was on standby. Change the mode or send the "
                           "command to the active CPU.), and is in MONITOR mode: see to what the code names on the "
                           "PLC, such as its key switch, then try again\n"));
    EXPECT_EQ(sentHeaders(plc), (QList<QByteArray>{"MS", "MS", "SC00", "MS"}));
    EXPECT_EQ(plc.mode(), SimulatedPlc::Mode::Monitor);

    const QJsonObject document = runHostlink(onPlc({"mode", "--yes", "--json", "run"})).json();
    EXPECT_EQ(document.value("requested").toString(), "RUN");
    EXPECT_EQ(document.value("before").toString(), "MONITOR");
    EXPECT_EQ(document.value("mode").toString(), "MONITOR");
    EXPECT_TRUE(document.value("error").toString().startsWith(" PLC: Execution was not possible because the Host "
                                                              "Link Unit"));
}

// The change went out and its answer never came: the mode is unknown, and
// it is not said to be either.
TEST_F(CliTest, AChangeWithoutAnAnswerIsADeviceErrorThatNamesTheReadBack)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 1, silent);
    const ProgramRun run = runHostlink(onPlc({"mode", "--yes", "--timeout", "200", "run"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.outLines(), (QStringList{"before   MONITOR", "after    -"}));
    EXPECT_TRUE(run.err.startsWith("hostlink: the change to RUN mode went out, but no answer came: the mode may or "
                                   "may not have changed; read it with 'hostlink mode --port " +
                                   plc.devicePath() + " --unit 0' once the line answers\n"))
        << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("hostlink: device error: Timeout")) << run.err.toStdString();
}
