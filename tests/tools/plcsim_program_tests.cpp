#include "clientline.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <csignal>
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

TEST(PlcsimProgram, ServesItsUnitOnThePrintedDeviceUntilSignalled)
{
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        PlcsimProgram program({"--unit", "3"});
        ASSERT_TRUE(program.started());
        const QString path = program.firstLine(5000);
        ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();
        {
            ClientLine line(path);
            ASSERT_TRUE(line.isOpen());
            ASSERT_TRUE(line.send("@00RD0000000157*\r@03RD0000000154*\r"));
            EXPECT_EQ(line.receive(), QByteArray("@03RD00000055*\r"));
        }
        EXPECT_EQ(program.stopWith(signal, 5000), 0);
    }
}

TEST(PlcsimProgram, RefusesAUnitOutsideTheHostLinkRange)
{
    PlcsimProgram program({"--unit", "100"});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.firstLine(5000), QString());
    EXPECT_EQ(program.exitStatus(5000), 2);
}

} // namespace
