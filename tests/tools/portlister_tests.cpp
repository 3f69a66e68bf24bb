// The port listing over folders of the test's own: device entries that link
// to pseudo-terminals the test holds, by-id names that link to those, and
// the kernel's attributes of character devices as files the test writes.

#include "tools/hostlink/portlister.h"

#include "tests/support/pseudoterminal.h"
#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>

#include <memory>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

class PortListerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(root.isValid());
        folders.devices = root.filePath(QStringLiteral("dev"));
        folders.byId = root.filePath(QStringLiteral("dev/serial/by-id"));
        folders.characterDevices = root.filePath(QStringLiteral("sys/dev/char"));
        ASSERT_TRUE(QDir().mkpath(folders.byId));
        ASSERT_TRUE(QDir().mkpath(folders.characterDevices));
    }

    // A fresh terminal behind dev/name; its path.
    QString device(const char *name)
    {
        terminals.push_back(std::make_unique<PseudoTerminal>());
        PseudoTerminal &terminal = *terminals.back();
        EXPECT_TRUE(terminal.open()) << terminal.errorText().toStdString();
        EXPECT_TRUE(QFile::link(terminal.terminalPath(), devicePath(name)));
        return terminal.terminalPath();
    }

    QString devicePath(const char *name) const { return folders.devices + QLatin1Char('/') + QLatin1String(name); }

    // A by-id name as udev makes it: a link relative to its folder.
    void byId(const char *name, const char *device)
    {
        ASSERT_TRUE(QFile::link(QStringLiteral("../../") + QLatin1String(device),
                                folders.byId + QLatin1Char('/') + QLatin1String(name)));
    }

    // The UART type the kernel would show for the device behind path.
    void uartType(const QString &path, const char *type)
    {
        struct stat info;
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
        const QString folder =
            QStringLiteral("%1/%2:%3").arg(folders.characterDevices).arg(major(info.st_rdev)).arg(minor(info.st_rdev));
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile file(folder + QStringLiteral("/type"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(type) + '\n');
    }

    QStringList listedPaths() const
    {
        QStringList paths;
        for (const PortLister::Port &port : PortLister(folders).ports())
            paths.append(port.path);
        return paths;
    }

    QTemporaryDir root;
    PortLister::Folders folders;
    std::vector<std::unique_ptr<PseudoTerminal>> terminals;
};

// A process with the terminal as its standard input, as a terminal program
// has its port open; killed at the end.
class Holder
{
public:
    explicit Holder(const QString &terminal)
    {
        const int fd = ::open(terminal.toLocal8Bit().constData(), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fd, STDIN_FILENO);
        char sleep[] = "sleep";
        char seconds[] = "60";
        char *argv[] = {sleep, seconds, nullptr};
        if (posix_spawnp(&pid, "sleep", &actions, nullptr, argv, environ) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fd);
    }
    ~Holder()
    {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Once it runs sleep, with the terminal open.
    bool running(const QString &terminal) const
    {
        const QDeadlineTimer deadline(10000);
        while (!deadline.hasExpired()) {
            QFile name(QStringLiteral("/proc/%1/comm").arg(pid));
            if (name.open(QIODevice::ReadOnly) && name.readAll() == "sleep\n" &&
                QFile::symLinkTarget(QStringLiteral("/proc/%1/fd/0").arg(pid)) == terminal)
                return true;
            QThread::msleep(10);
        }
        return false;
    }

    pid_t pid = -1;
};

// Numbers in their order (2 before 10), the kinds in theirs, whatever the
// folder's order; names and entries that are no port of a listed kind left
// out.
TEST_F(PortListerTest, ListsUsbAndAcmDevicesByKindAndNumberWithTheirByIdNames)
{
    device("ttyUSB10");
    device("ttyACM0");
    device("ttyUSB2");
    device("ttyUSB2.old");
    device("ttyUSBx");
    device("ttyXRUSB0");
    QFile plain(devicePath("ttyUSB3"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    ASSERT_TRUE(QFile::link(root.filePath(QStringLiteral("gone")), devicePath("ttyACM9")));
    byId("usb-Maker_Adapter_A1-if00-port0", "ttyUSB2");
    byId("usb-Maker_Modem_B7-if00", "ttyACM0");
    byId("usb-Maker_Gone_C3-if00-port0", "ttyUSB7");

    const QList<PortLister::Port> ports = PortLister(folders).ports();
    ASSERT_EQ(ports.size(), 3);
    EXPECT_EQ(ports[0].path, devicePath("ttyUSB2"));
    EXPECT_EQ(ports[0].byId, QStringList{folders.byId + "/usb-Maker_Adapter_A1-if00-port0"});
    EXPECT_EQ(ports[1].path, devicePath("ttyUSB10"));
    EXPECT_EQ(ports[1].byId, QStringList());
    EXPECT_EQ(ports[2].path, devicePath("ttyACM0"));
    EXPECT_EQ(ports[2].byId, QStringList{folders.byId + "/usb-Maker_Modem_B7-if00"});
    for (const PortLister::Port &port : ports)
        EXPECT_TRUE(port.users.isEmpty()) << "the test's own hold is no user";
}

// The kernel's attribute decides where it is shown; a ttyS entry without
// it is asked for its UART, which a pseudo-terminal does not have.
TEST_F(PortListerTest, ListsTtySPortsOnlyWithAKnownUart)
{
    uartType(device("ttyS0"), "4");
    uartType(device("ttyS1"), "0");
    device("ttyS2");
    uartType(device("ttyS3"), "junk");
    device("ttyUSB0");
    EXPECT_EQ(listedPaths(), QStringList({devicePath("ttyS0"), devicePath("ttyUSB0")}));
}

TEST_F(PortListerTest, NamesTheProcessThatHasAPortOpenInTextAndJson)
{
    const QString terminal = device("ttyUSB0");
    device("ttyUSB1");
    byId("usb-Maker_Adapter_A1-if00-port0", "ttyUSB0");
    Holder holder(terminal);
    ASSERT_TRUE(holder.running(terminal));

    const PortLister lister(folders);
    const QList<PortLister::Port> ports = lister.ports();
    ASSERT_EQ(ports.size(), 2);
    ASSERT_EQ(ports[0].users.size(), 1);
    EXPECT_EQ(ports[0].users[0].pid, holder.pid);
    EXPECT_TRUE(ports[1].users.isEmpty());

    const QString byIdName = folders.byId + "/usb-Maker_Adapter_A1-if00-port0";
    const QString held = QStringLiteral("in use by process %1 (sleep)").arg(holder.pid);
    const QStringList lines = lister.text(ports).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].split(' ', Qt::SkipEmptyParts).join(' '), devicePath("ttyUSB0") + ' ' + byIdName + ' ' + held);
    EXPECT_EQ(lines[1], devicePath("ttyUSB1"));

    const QJsonArray json = QJsonDocument::fromJson(PortLister::json(ports)).object()["ports"].toArray();
    ASSERT_EQ(json.size(), 2);
    const QJsonObject first = json[0].toObject();
    EXPECT_EQ(first["path"].toString(), devicePath("ttyUSB0"));
    EXPECT_EQ(first["byId"].toArray(), QJsonArray({byIdName}));
    const QJsonObject user = first["users"].toArray().at(0).toObject();
    EXPECT_EQ(user["process"].toInt(), holder.pid);
    EXPECT_EQ(user["name"].toString(), "sleep");
    EXPECT_FALSE(user["locked"].toBool());
    EXPECT_EQ(json[1].toObject()["users"].toArray(), QJsonArray());
}

TEST_F(PortListerTest, SaysWhereItLookedWhenThereAreNone)
{
    device("ttyS0");
    const PortLister lister(folders);
    const QList<PortLister::Port> ports = lister.ports();
    EXPECT_TRUE(ports.isEmpty());
    EXPECT_EQ(lister.text(ports), QStringLiteral("no serial ports in %1 (ttyS with a known UART, ttyUSB, ttyACM): "
                                                 "plug the adapter in and see what 'dmesg | tail' says of it\n")
                                      .arg(folders.devices));
    EXPECT_EQ(QJsonDocument::fromJson(PortLister::json(ports)).object()["ports"].toArray(), QJsonArray());
}

} // namespace
