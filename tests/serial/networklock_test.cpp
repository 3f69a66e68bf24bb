// A device server's port held against other programs of this machine: the
// lock file's name, a line that finds the lock held (here by the test, as
// another program would hold it) and one that gets it once it is let go,
// and the lock given back on every way out. The folder is the tests' own
// (UucpLock::defaultFolder(), as this program is linked).

#include "serial/networklock.h"
#include "serial/rfc2217line.h"
#include "serial/tcpline.h"

#include "tests/support/rowname.h"
#include "tests/support/tcppeer.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <climits>
#include <memory>
#include <ostream>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr qint64 NsPerMs = 1000000;

// --- The name -------------------------------------------------------------

struct NameRow {
    const char *name;
    QByteArray address;
    quint16 port;
    const char *lockName;
};

void PrintTo(const NameRow &row, std::ostream *out)
{
    *out << row.name;
}

const NameRow nameRows[] = {
    {"Ipv4", QByteArray("\x0a\x00\x00\x05", 4), 4001, "LCK..tcp_10.0.0.5_4001"},
    {"Ipv6Loopback", QByteArray(15, '\0') + '\x01', 4001, "LCK..tcp___1_4001"},
    {"Ipv6", QByteArray("\xfe\x80", 2) + QByteArray(13, '\0') + '\x01', 502, "LCK..tcp_fe80__1_502"},
    {"NoAddress", QByteArray("\x0a\x00\x05", 3), 4001, ""},
};

class NetworkLockName : public ::testing::TestWithParam<NameRow>
{
};

TEST_P(NetworkLockName, IsTheNumericAddressAndThePort)
{
    const NameRow &row = GetParam();
    EXPECT_EQ(NetworkLock::nameFor(row.address, row.port), QLatin1String(row.lockName));
}

INSTANTIATE_TEST_SUITE_P(Rows, NetworkLockName, ::testing::ValuesIn(nameRows), RowName());

// --- A line whose port another program holds -----------------------------

// The first address the system's resolver gives for host, as a line is
// known by.
QByteArray firstAddressOf(const char *host)
{
    addrinfo hints = {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(host, "1", &hints, &found) != 0)
        return QByteArray();
    QByteArray address;
    if (found->ai_family == AF_INET) {
        const in_addr &v4 = reinterpret_cast<const sockaddr_in *>(found->ai_addr)->sin_addr;
        address = QByteArray(reinterpret_cast<const char *>(&v4), sizeof v4);
    } else if (found->ai_family == AF_INET6) {
        const in6_addr &v6 = reinterpret_cast<const sockaddr_in6 *>(found->ai_addr)->sin6_addr;
        address = QByteArray(reinterpret_cast<const char *>(&v6), sizeof v6);
    }
    freeaddrinfo(found);
    return address;
}

// How the busy text names this process: as the system shows it (under an
// emulator, the emulator's name).
QString thisProcess()
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(getpid()));
    const QString name = comm.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(comm.readAll()).trimmed() : QString();
    return QStringLiteral("process %1 (%2)").arg(getpid()).arg(name);
}

// How many of this process's descriptors have path open.
int descriptorsOn(const QString &path)
{
    int count = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
        char target[PATH_MAX] = {};
        const QByteArray link = fds.filePath(fd).toLocal8Bit();
        if (readlink(link.constData(), target, sizeof target - 1) > 0 && QString::fromLocal8Bit(target) == path)
            ++count;
    }
    return count;
}

Transport::Settings settingsFor(const QString &port, int timeoutMs)
{
    Transport::Settings settings;
    settings.port = port;
    settings.timeoutMs = timeoutMs;
    return settings;
}

std::unique_ptr<TcpLine> lineFor(const QString &port)
{
    if (Rfc2217Line::takesPort(port))
        return std::make_unique<Rfc2217Line>(Transport::Logs());
    return std::make_unique<TcpLine>();
}

// The lock of a server port, taken by the test with flock on its file as a
// second program would take it.
class HeldLock
{
public:
    HeldLock(const QByteArray &address, quint16 port)
        : path(UucpLock::defaultFolder() + QLatin1Char('/') + NetworkLock::nameFor(address, port))
    {
        fd = open(path.toLocal8Bit().constData(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0)
            letGo();
    }
    ~HeldLock()
    {
        letGo();
        QFile::remove(path);
    }
    HeldLock(const HeldLock &) = delete;
    HeldLock &operator=(const HeldLock &) = delete;

    bool isHeld() const { return fd >= 0; }
    void letGo()
    {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }

    const QString path;

private:
    int fd = -1;
};

struct HeldRow {
    const char *name;
    const char *scheme;
    const char *host;
};

void PrintTo(const HeldRow &row, std::ostream *out)
{
    *out << row.name;
}

const HeldRow heldRows[] = {
    {"Raw", "socket", "127.0.0.1"},
    {"RawByName", "socket", "localhost"},
    {"Rfc2217", "rfc2217", "127.0.0.1"},
};

class HeldPort : public ::testing::TestWithParam<HeldRow>
{
};

// The line waits out its time-out for the holder, then fails naming it,
// without ever connecting: the server would hand its port to whoever came.
TEST_P(HeldPort, WaitsOutTheTimeOutAndFailsNamingTheHolderWithoutConnecting)
{
    const HeldRow &row = GetParam();
    RefusingPort server;
    ASSERT_TRUE(server.isBound());
    ASSERT_TRUE(server.listen());
    const QByteArray address = firstAddressOf(row.host);
    ASSERT_FALSE(address.isEmpty()) << row.host;
    const HeldLock held(address, server.port());
    ASSERT_TRUE(held.isHeld()) << held.path.toStdString();

    const int timeoutMs = 200;
    const QString port = QStringLiteral("%1://%2:%3").arg(QLatin1String(row.scheme), QLatin1String(row.host))
                             .arg(server.port());
    const std::unique_ptr<TcpLine> line = lineFor(port);
    const qint64 startNs = Transport::clockNs();
    EXPECT_FALSE(line->open(settingsFor(port, timeoutMs)));
    EXPECT_GE(Transport::clockNs() - startNs, timeoutMs * NsPerMs);
    EXPECT_FALSE(line->isConnected());
    EXPECT_EQ(line->failureText(), QStringLiteral("Lock file %1: the port is in use by another process: %2")
                                       .arg(held.path, thisProcess()));
    EXPECT_FALSE(line->unreachable());
    EXPECT_FALSE(server.anyoneCame());
}

INSTANTIATE_TEST_SUITE_P(Rows, HeldPort, ::testing::ValuesIn(heldRows), RowName());

// A holder that lets go within the time-out is waited for: the line opens
// the lock file, waits for it without connecting, and connects once it is
// free. Its own hold lasts until it closes.
TEST(NetworkPortLock, AHolderThatLetsGoWithinTheTimeOutIsWaitedFor)
{
    TcpPeer server;
    ASSERT_TRUE(server.listen()) << server.errorText().toStdString();
    HeldLock held(firstAddressOf("127.0.0.1"), server.port());
    ASSERT_TRUE(held.isHeld()) << held.path.toStdString();
    const QString port = QStringLiteral("socket://127.0.0.1:%1").arg(server.port());

    TcpLine line;
    bool connected = false;
    std::thread opener([&] { connected = line.open(settingsFor(port, 30000)); });
    QDeadlineTimer deadline(20000);
    while (descriptorsOn(held.path) < 2 && !deadline.hasExpired())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool waiting = descriptorsOn(held.path) == 2;
    const bool cameEarly = server.accept(0);
    held.letGo();
    opener.join();
    EXPECT_TRUE(waiting) << "the line never opened the lock file";
    EXPECT_FALSE(cameEarly);
    EXPECT_TRUE(connected) << line.failureText().toStdString();
    EXPECT_TRUE(server.accept());
    EXPECT_TRUE(QFile::exists(held.path));
    line.close();
    EXPECT_FALSE(QFile::exists(held.path));
}

// A connect that fails gives the lock back at once, not when the line
// goes: another taker has it without waiting.
TEST(NetworkPortLock, IsGivenBackByAConnectThatFails)
{
    RefusingPort refusing;
    ASSERT_TRUE(refusing.isBound());
    TcpLine line;
    EXPECT_FALSE(line.open(settingsFor(QStringLiteral("socket://127.0.0.1:%1").arg(refusing.port()), 5000)));
    EXPECT_TRUE(line.failureText().startsWith(QLatin1String("the connection was refused")))
        << line.failureText().toStdString();
    NetworkLock next;
    EXPECT_EQ(next.take(firstAddressOf("127.0.0.1"), refusing.port(), Transport::clockNs()),
              NetworkLock::Outcome::Taken)
        << next.errorText.toStdString();
}

// Without a folder to keep the file in, nothing is held and the log hears
// of it once in a process.
TEST(NetworkPortLock, AMissingFolderHoldsNothingAndIsNotedOnceInAProcess)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString missing = scratch.filePath(QStringLiteral("gone"));
    const QByteArray address = firstAddressOf("127.0.0.1");
    NetworkLock first(missing);
    EXPECT_EQ(first.take(address, 4001, Transport::clockNs()), NetworkLock::Outcome::NoFolder);
    EXPECT_FALSE(first.isHeld());
    NetworkLock second(missing);
    EXPECT_EQ(second.take(address, 4001, Transport::clockNs()), NetworkLock::Outcome::NoFolder);
    EXPECT_EQ(second.note, QString());
    // No other test of this program meets a folder it cannot use.
    EXPECT_EQ(first.note, QStringLiteral("No lock files in %1 (No such file or directory): device server ports are "
                                         "not held against other programs of this machine")
                              .arg(missing));
}

} // namespace
