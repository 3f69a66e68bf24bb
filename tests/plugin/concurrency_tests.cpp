// One caller per line: a line that another program holds is waited for and
// then refused, and host threads serving two lines through one plugin
// object at the same time each get their own PLC's values.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/markers.h"

#include <QElapsedTimer>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

const QString Value = QStringLiteral("value");

// Another program's hold on the line: flock works on the open file, so a
// descriptor of the test's own stands for a second process exactly.
class HeldLine
{
public:
    explicit HeldLine(const QString &path)
        : fd(::open(path.toUtf8().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC))
    {
        held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    }
    ~HeldLine() { release(); }
    bool isHeld() const { return held; }
    void release()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

private:
    int fd;
    bool held = false;
};

} // namespace

TEST_F(PluginFixture, LineHeldByAnotherProgramIsWaitedForThenRefused)
{
    plc.setWord('D', 1, 5);
    HeldLine other(plc.devicePath());
    ASSERT_TRUE(other.isHeld());
    LogList list = deviceList({makeItem("DM1", Int16, "old")}, QStringLiteral("300"));

    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(plugin->readData(&list), 0);
    EXPECT_GE(clock.elapsed(), 300);
    EXPECT_EQ(list.device.lastError, "Error initializing serial port");
    EXPECT_EQ(list.items[0].values.value(Value), "old");
    EXPECT_EQ(itemCommandCount(), 0);
    EXPECT_TRUE(logged("Read: Serial connected:falseSerial error :Error 11 from flock: the port is in use by "
                       "another processSerial timeout: false"));
    EXPECT_EQ(HostMonitor::heldLocks(plc.devicePath()), 0);
}

TEST_F(PluginFixture, LineLetGoWithinTheTimeoutIsTaken)
{
    plc.setWord('D', 1, 5);
    HeldLine other(plc.devicePath());
    ASSERT_TRUE(other.isHeld());
    std::thread letGo([&other] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        other.release();
    });
    LogList list = deviceList({makeItem("DM1", Int16)}, QStringLiteral("2000"));
    EXPECT_EQ(plugin->readData(&list), 1);
    letGo.join();
    EXPECT_EQ(list.items[0].values.value(Value), "5");
    EXPECT_TRUE(list.device.lastError.isEmpty());
}

// The host serialises calls per line only, so two lines may be served at
// once through the one object. Every value read and every word written
// must be that line's own.
TEST_F(PluginFixture, TwoLinesOnTwoThreadsKeepTheirOwnValues)
{
    SimulatedPlc second;
    ASSERT_TRUE(second.start()) << second.errorText().toStdString();
    // The fixture's hook keeps its count for one line and one thread.
    HostMonitor::setUnlockHook(nullptr);
    const int rounds = 60;
    std::atomic<int> wrong{0};

    auto serve = [this, &wrong](SimulatedPlc &line, quint16 mark) {
        for (int round = 0; round < rounds; ++round) {
            const quint16 word = quint16(mark + round);
            line.setWord('D', 10, word);
            line.setWord('H', 3, 0);
            LogList reads = deviceList({makeItem("DM10", UInt16), makeItem("DM10.0", Bool)}, "2000");
            reads.device.properties["serial_port"] = line.devicePath();
            LogList writes = deviceList({makeItem("HR3", UInt16, QString::number(word)), makeItem("HR3.15", Bool, "1")},
                                        "2000");
            writes.device.properties["serial_port"] = line.devicePath();

            if (plugin->readData(&reads) != 1 || reads.items[0].values.value(Value) != QString::number(word)
                || reads.items[1].values.value(Value) != QString::number(word & 1))
                ++wrong;
            if (plugin->writeData(&writes) != 1 || line.word('H', 3) != (word | 0x8000))
                ++wrong;
        }
    };
    std::thread other([&] { serve(second, 0x4000); });
    serve(plc, 0x1000);
    other.join();

    EXPECT_EQ(wrong.load(), 0);
    // Each line's first call begins with a marker, and nothing else does.
    for (const SimulatedPlc *line : {&plc, &second}) {
        EXPECT_EQ(withoutMarkers(line->commands()).size(), rounds * 5);
        EXPECT_EQ(markerCount(line->commands()), 1);
    }
}
