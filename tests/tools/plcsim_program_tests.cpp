#include "tests/support/clientline.h"

#include <gtest/gtest.h>

#include "tools/simulatedplc.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

// The plcsim program as a user runs it: started with options, its device path
// read from its standard output, stopped with a signal.
class PlcsimProgram
{
public:
    explicit PlcsimProgram(std::vector<const char *> options)
    {
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        std::vector<char *> argv = {const_cast<char *>(PLCSIM_PROGRAM)};
        for (const char *option : options)
            argv.push_back(const_cast<char *>(option));
        argv.push_back(nullptr);
        if (posix_spawn(&pid, PLCSIM_PROGRAM, &actions, nullptr, argv.data(), environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        output = out[0];
        if (pid > 0)
            exited = int(syscall(SYS_pidfd_open, pid, 0));
    }

    ~PlcsimProgram()
    {
        if (pid > 0 && !reaped) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {output, exited}) {
            if (fd >= 0)
                close(fd);
        }
    }

    bool started() const { return pid > 0 && output >= 0 && exited >= 0; }

    // The first line of its standard output, without the line end.
    QString firstLine(int timeoutMs)
    {
        QByteArray text;
        while (!text.contains('\n')) {
            pollfd readable = {output, POLLIN, 0};
            if (poll(&readable, 1, timeoutMs) <= 0)
                break;
            char chunk[256];
            const ssize_t n = read(output, chunk, sizeof chunk);
            if (n <= 0)
                break;
            text.append(chunk, int(n));
        }
        return QString::fromLocal8Bit(text.left(text.indexOf('\n')));
    }

    int stopWith(int signal, int timeoutMs)
    {
        kill(pid, signal);
        return exitStatus(timeoutMs);
    }

    // The exit status once the program has ended, or -1 when it is still
    // running after timeoutMs or did not exit normally.
    int exitStatus(int timeoutMs)
    {
        pollfd done = {exited, POLLIN, 0};
        if (poll(&done, 1, timeoutMs) != 1)
            return -1;
        int status = 0;
        reaped = waitpid(pid, &status, 0) == pid;
        return reaped && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t pid = -1;
    int output = -1;
    int exited = -1;
    bool reaped = false;
};

struct LineRow {
    const char *name;
    std::vector<const char *> options;
    const char *pathPattern;
};

TEST(PlcsimProgram, ServesItsUnitOnThePrintedDeviceUntilSignalled)
{
    const std::vector<LineRow> rows = {
        {"on a pty", {"--unit", "3"}, "^/dev/"},
        {"over TCP", {"--unit", "3", "--listen", "0"}, "^socket://127\\.0\\.0\\.1:[1-9][0-9]*$"},
    };
    for (const LineRow &row : rows) {
        for (int signal : {SIGTERM, SIGINT}) {
            SCOPED_TRACE(std::string(row.name) + ", signal " + std::to_string(signal));
            PlcsimProgram program(row.options);
            ASSERT_TRUE(program.started());
            const QString path = program.firstLine(5000);
            ASSERT_TRUE(QRegularExpression(row.pathPattern).match(path).hasMatch()) << path.toStdString();
            {
                ClientLine line(path);
                ASSERT_TRUE(line.isOpen());
                ASSERT_TRUE(line.send("@00RD0000000157*\r@03RD0000000154*\r"));
                EXPECT_EQ(line.receive(), QByteArray("@03RD00000055*\r"));
            }
            EXPECT_EQ(program.stopWith(signal, 5000), 0);
        }
    }
}

struct Exchange {
    QByteArray sent;
    QByteArray heard;
};

struct OptionsRow {
    const char *name;
    std::vector<const char *> options;
    std::vector<Exchange> exchanges;
};

// FCSs worked out by hand, as in the simulator's own tests.
TEST(PlcsimProgram, OptionsShapeThePlcAndItsLine)
{
    const std::vector<OptionsRow> rows = {
        {"model, mode, message, two units, no TS",
         {"--unit", "3", "--unit", "4", "--model", "11", "--mode", "run", "--message", "HELLO", "--no-ts"},
         {{"@04MM44*\r", "@04MM001144*\r"},
          {"@03MS5D*\r", "@03MS000200HELLO           3D*\r"},
          {"@03WD0100123455*\r", "@03WD0151*\r"},
          {"@04TS43*\r", "@04IC4E*\r"}}},
        // Had the second answer come, it would be the first thing heard after
        // the third command.
        {"echo, every second answer dropped, every third corrupted",
         {"--echo", "--drop-every", "2", "--corrupt-every", "3"},
         {{"@00TS176*\r", "@00TS176*\r@00TS176*\r"},
          {"@00TS275*\r", "@00TS275*\r"},
          {"@00TS374*\r", "@00TS374*\r@00TS375*\r"}}},
        {"mode change refused", {"--refuse-mode-change", "0D"},
         {{"@00SC0050*\r", "@00SC0D24*\r"}, {"@00MS5E*\r", "@00MS0003005D*\r"}}},
        {"answers repeated, both ways paced", {"--repeat-after", "50", "--baud", "9600", "--pace-commands"},
         {{"@00RD0100000156*\r", "@00RD00000056*\r@00RD00000056*\r"}}},
        // 2024-02-28 was a Wednesday, day 3 of the week.
        {"clock and error words", {"--clock", "2024-02-28 15:47:23", "--errors", "12AB0040"},
         {{"@00RJ035100045B*\r", "@00RJ00472328152402000353*\r"}, {"@00MF004B*\r", "@00MF0012AB00404F*\r"}}},
    };
    for (const OptionsRow &row : rows) {
        SCOPED_TRACE(row.name);
        PlcsimProgram program(row.options);
        ASSERT_TRUE(program.started());
        ClientLine line(program.firstLine(5000));
        ASSERT_TRUE(line.isOpen());
        for (const Exchange &exchange : row.exchanges) {
            SCOPED_TRACE(exchange.sent.constData());
            ASSERT_TRUE(line.send(exchange.sent));
            EXPECT_EQ(line.receive(exchange.heard.count("*\r")), exchange.heard);
        }
        EXPECT_EQ(program.stopWith(SIGTERM, 5000), 0);
    }
}

struct PacingRow {
    const char *name;
    std::vector<const char *> options;
    bool commandsPaced;
};

// Two commands sent in one write to an echoing line at 1200 baud. Paced as
// a line delivers them, the second is still coming in, its echo byte by
// byte, when the PLC has taken the first and sends its answer, so that the
// two interleave; taken the moment they are in, both echoes come whole
// before either answer.
TEST(PlcsimProgram, PacesTheCommandsLikeTheAnswersUnlessAnswersOnly)
{
    const QByteArray first = "@00RD0100000156*\r";
    const QByteArray second = "@00MM40*\r";
    const QByteArray firstAnswer = "@00RD00000056*\r";
    const QByteArray secondAnswer = "@00MM003043*\r";
    const int all = first.size() + second.size() + firstAnswer.size() + secondAnswer.size();
    const std::vector<PacingRow> rows = {
        {"by default", {"--echo", "--baud", "1200"}, true},
        {"with --pace-commands, which changes nothing", {"--echo", "--baud", "1200", "--pace-commands"}, true},
        {"answers only", {"--echo", "--baud", "1200", "--pace-answers-only"}, false},
        {"over TCP, by default", {"--echo", "--baud", "1200", "--listen", "0"}, true},
        {"over TCP, answers only", {"--echo", "--baud", "1200", "--pace-answers-only", "--listen", "0"}, false},
    };
    for (const PacingRow &row : rows) {
        SCOPED_TRACE(row.name);
        PlcsimProgram program(row.options);
        ASSERT_TRUE(program.started());
        ClientLine line(program.firstLine(5000));
        ASSERT_TRUE(line.isOpen());
        ASSERT_TRUE(line.send(first + second));
        const QByteArray heard = line.receiveBytes(all, 5000);
        if (!row.commandsPaced) {
            EXPECT_EQ(heard, first + second + firstAnswer + secondAnswer);
        } else {
            EXPECT_TRUE(heard.startsWith(first)) << heard.toStdString();
            EXPECT_TRUE(heard.endsWith(secondAnswer)) << heard.toStdString();
            const QByteArray between = heard.mid(first.size(), second.size() + firstAnswer.size());
            const QByteArray inTurn = second + firstAnswer;
            EXPECT_TRUE(std::is_permutation(between.begin(), between.end(), inTurn.begin(), inTurn.end()))
                << heard.toStdString();
            EXPECT_NE(between, inTurn) << "the second command was in before the first was answered";
        }
        EXPECT_EQ(program.stopWith(SIGTERM, 5000), 0);
    }
}

// Over an echoing line, so that the echo of a command sent while the PLC
// holds an answer back shows the answer is not out yet. Each command's
// answer follows the one before, so the answer after a late one comes
// late too.
TEST(PlcsimProgram, DelaysTheAnswersToTheFramesGiven)
{
    const QByteArray read = "@00RD0100000156*\r";
    const QByteArray model = "@00MM40*\r";
    const QByteArray status = "@00MS5E*\r";
    const QByteArray readAnswer = "@00RD00000056*\r";
    const QByteArray modelAnswer = "@00MM003043*\r";
    const QByteArray statusAnswer = "@00MS0003005D*\r";
    const std::vector<OptionsRow> rows = {
        {"the second",
         {"--echo", "--delay-answer", "2:1000"},
         {{read, read + readAnswer}, {model, model}, {status, status}, {"", modelAnswer + statusAnswer}}},
        {"the first and the third",
         {"--echo", "--delay-answer", "1:1000", "--delay-answer", "3:1000"},
         {{read, read}, {model, model}, {"", readAnswer + modelAnswer}, {status, status}, {"", statusAnswer}}},
    };
    for (const OptionsRow &row : rows) {
        SCOPED_TRACE(row.name);
        PlcsimProgram program(row.options);
        ASSERT_TRUE(program.started());
        ClientLine line(program.firstLine(5000));
        ASSERT_TRUE(line.isOpen());
        for (const Exchange &exchange : row.exchanges) {
            SCOPED_TRACE(exchange.heard.constData());
            ASSERT_TRUE(line.send(exchange.sent));
            EXPECT_EQ(line.receive(exchange.heard.count("*\r"), 5000), exchange.heard);
        }
        EXPECT_EQ(program.stopWith(SIGTERM, 5000), 0);
    }
}

TEST(PlcsimProgram, RefusesOptionValuesItCannotServe)
{
    const std::vector<std::vector<const char *>> rows = {
        {"--unit", "100"},          {"--unit", "0", "--unit", "x"}, {"--model", "3"},
        {"--model", "3a"},          {"--mode", "stop"},             {"--message", "SEVENTEEN LETTERS"},
        {"--drop-every", "-1"},     {"--corrupt-every", "two"},     {"--repeat-after", "-2"},
        {"--delay-answer", "0:10"}, {"--delay-answer", "2"},        {"--delay-answer", "1:x"},
        {"--listen", "65536"},      {"--listen", "0", "--answer-baud", "9600"}, {"--no-such-option"},
        {"--unit"},                 {"stray"},                                  {"--refuse-mode-change", "0d"},
        {"--errors", "12AB004"},    {"--errors", "12AB004G"},       {"--clock", "1999-12-31 23:59:59"},
        {"--clock", "2024-02-30 00:00:00"},
    };
    for (const std::vector<const char *> &options : rows) {
        SCOPED_TRACE(std::string(options.front()) + " " + options.back());
        PlcsimProgram program(options);
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.firstLine(5000), QString());
        EXPECT_EQ(program.exitStatus(5000), 64);
    }
}

TEST(PlcsimProgram, PrintsItsVersion)
{
    PlcsimProgram program({"--version"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.firstLine(5000), QStringLiteral("plcsim " HOSTLINK_VERSION));
    EXPECT_EQ(program.exitStatus(5000), 0);
}

// A port another program listens on cannot be had: the program says why
// and ends, with no device to print.
TEST(PlcsimProgram, EndsWhenItsPortIsInUse)
{
    SimulatedPlc holder;
    holder.listenOn(0);
    ASSERT_TRUE(holder.start()) << holder.errorText().toStdString();
    const std::string port = holder.devicePath().section(':', -1).toStdString();

    PlcsimProgram program({"--listen", port.c_str()});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.firstLine(5000), QString());
    EXPECT_EQ(program.exitStatus(5000), 1);
}

} // namespace
