#include "tests/support/ser2net.h"

#include "tests/support/tcppeer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Where the server is looked for beside PATH: Debian installs it in
// /usr/sbin, which a user's PATH may lack.
const char *const ServerFolders[] = {"/usr/sbin", "/usr/local/sbin"};
const int PortTries = 5;
const int ProbeGapMs = 5;
const int ProbeWaitMs = 2000;

QString serverProgram()
{
    QStringList folders = QString::fromLocal8Bit(qgetenv("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const char *folder : ServerFolders)
        folders.append(QLatin1String(folder));
    for (const QString &folder : folders) {
        const QString path = QDir(folder).filePath(QStringLiteral("ser2net"));
        if (access(path.toLocal8Bit().constData(), X_OK) == 0)
            return path;
    }
    return QString();
}

void pauseMs(int ms)
{
    const timespec pause = {0, long(ms) * 1000000L};
    nanosleep(&pause, nullptr);
}

} // namespace

Ser2net::~Ser2net()
{
    kill();
}

QString Ser2net::portText() const
{
    const QString scheme = accepter == Accepter::Rfc2217 ? QStringLiteral("rfc2217") : QStringLiteral("socket");
    return scheme + QStringLiteral("://127.0.0.1:") + QString::number(tcpPort);
}

bool Ser2net::start(const QString &device, const QString &lineSettings, int timeoutMs)
{
    devicePath = device;
    settings = lineSettings;
    if (!folder.isValid()) {
        error = QStringLiteral("no folder for the configuration");
        return false;
    }
    for (int attempt = 0; attempt < PortTries; ++attempt) {
        tcpPort = freshLoopbackPort();
        if (tcpPort != 0 && launch(timeoutMs, Proof::Connection))
            return true;
        kill();
    }
    return false;
}

bool Ser2net::restart(int timeoutMs)
{
    kill();
    return launch(timeoutMs, Proof::Listener);
}

void Ser2net::kill()
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    pid = -1;
}

// Either proof tells a port that another program took: ser2net goes on
// without the accepter it cannot bind.
bool Ser2net::launch(int timeoutMs, Proof proof)
{
    if (!writeConfiguration() || !spawn())
        return false;
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            error = QStringLiteral("ser2net ended: ") + output();
            return false;
        }
        const Listening listening = proof == Proof::Connection ? probe() : listener();
        if (listening == Listening::Serving)
            return true;
        if (listening == Listening::Taken) {
            error = QStringLiteral("port %1 taken by another program").arg(tcpPort);
            return false;
        }
        if (deadline.hasExpired()) {
            error = QStringLiteral("ser2net took no connection on port %1: ").arg(tcpPort) + output();
            return false;
        }
        pauseMs(ProbeGapMs);
    }
}

bool Ser2net::writeConfiguration()
{
    QFile file(folder.filePath(QStringLiteral("ser2net.yaml")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = QStringLiteral("cannot write ") + file.fileName();
        return false;
    }
    // No UUCP lock: the pseudo-terminal is the test's alone.
    const QString text = QStringLiteral("connection: &plc\n"
                                        "    accepter: %1tcp,127.0.0.1,%2\n"
                                        "    connector: serialdev(nouucplock),%3,%4,local\n")
                             .arg(accepter == Accepter::Rfc2217 ? QStringLiteral("telnet(rfc2217),") : QString())
                             .arg(tcpPort)
                             .arg(devicePath, settings);
    file.write(text.toUtf8());
    return true;
}

// fork and exec, with everything the child needs made before the fork.
bool Ser2net::spawn()
{
    const QByteArray program = serverProgram().toLocal8Bit();
    if (program.isEmpty()) {
        error = QStringLiteral("ser2net is not installed (run.sh installs it)");
        return false;
    }
    const QByteArray configuration = folder.filePath(QStringLiteral("ser2net.yaml")).toLocal8Bit();
    const QByteArray pidFile = folder.filePath(QStringLiteral("ser2net.pid")).toLocal8Bit();
    const QByteArray log = folder.filePath(QStringLiteral("ser2net.log")).toLocal8Bit();
    const int logFd = open(log.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (logFd < 0) {
        error = QStringLiteral("cannot write ") + QString::fromLocal8Bit(log);
        return false;
    }
    char *const argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("-n"),
                          const_cast<char *>("-c"), const_cast<char *>(configuration.constData()),
                          const_cast<char *>("-P"), const_cast<char *>(pidFile.constData()), nullptr};
    pid = fork();
    if (pid == 0) {
        dup2(logFd, STDOUT_FILENO);
        dup2(logFd, STDERR_FILENO);
        execv(argv[0], argv);
        _exit(127);
    }
    ::close(logFd);
    if (pid < 0) {
        error = QStringLiteral("fork: ") + QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    return true;
}

// A connection that is taken proves a listener; that it is ser2net's, and
// that ser2net lets the connection go again before the test's own comes, the
// probe waits for ser2net's end of it.
Ser2net::Listening Ser2net::probe() const
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Listening::NotYet;
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_port = htons(tcpPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return Listening::NotYet;
    }
    if (!ownsListener()) {
        ::close(fd);
        return Listening::Taken;
    }
    shutdown(fd, SHUT_WR);
    char byte;
    pollfd waiter = {fd, POLLIN, 0};
    while (poll(&waiter, 1, ProbeWaitMs) > 0 && recv(fd, &byte, 1, 0) > 0) {
    }
    ::close(fd);
    return Listening::Serving;
}

// A listening socket on the port is ser2net's, which takes connections from
// then on, or another program's.
Ser2net::Listening Ser2net::listener() const
{
    if (socketsOn(tcpPort, SocketEnd::Listening).isEmpty())
        return Listening::NotYet;
    return ownsListener() ? Listening::Serving : Listening::Taken;
}

bool Ser2net::ownsListener() const
{
    return socketsOf(pid, tcpPort, SocketEnd::Listening) > 0;
}

QString Ser2net::output() const
{
    QFile file(folder.filePath(QStringLiteral("ser2net.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()).trimmed() : QString();
}
