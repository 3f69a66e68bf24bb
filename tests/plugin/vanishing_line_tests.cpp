#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "tests/support/rowname.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <ctime>
#include <iostream>

namespace {

const QString Value = QStringLiteral("value");
const QString Unset = QStringLiteral("unset");
const int TimeoutMs = 1500;

qint64 processCpuMs()
{
    timespec now;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

struct VanishCase {
    const char *name;
    bool write;
    const char *address;
    int dataType;
    const char *value;  // written, or nullptr for a read
    int hangUpAfterBytes;
    int commandsBefore; // answered normally before the one that meets the hang-up
    int result;
    const char *deviceError;
    const char *itemError;
};

// Named, so that gtest does not dump the row's bytes (padding included).
void PrintTo(const VanishCase &row, std::ostream *out)
{
    *out << row.name;
}

class VanishingLine : public PluginFixture, public ::testing::WithParamInterface<VanishCase>
{
};

} // namespace

// The far end closes while the plugin waits for an answer: the wait must end
// at once with a time-out, not run on, and above all not spin on a line that
// reports a hang-up on every poll.
TEST_P(VanishingLine, EndsTheCallWithoutSpinningAndLeavesThePortUnusable)
{
    const VanishCase &row = GetParam();
    plc.setWord('D', 5, 0x1234);
    // The line under a name of the test's own: the pseudo-terminal's number
    // is given to the next one made, by any program, once it is gone.
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString path = scratch.filePath(QStringLiteral("plc"));
    ASSERT_TRUE(QFile::link(plc.devicePath(), path));
    DataItem item = makeItem(row.address, row.dataType, row.value ? QString::fromLatin1(row.value) : Unset);

    // The same call once on a good line first, so that what the process
    // spends on its first run of this code (under valgrind, translating it)
    // does not count as time spent waiting.
    LogList warmUp = deviceList({item}, QString::number(TimeoutMs));
    warmUp.device.properties["serial_port"] = path;
    ASSERT_EQ(row.write ? plugin->writeData(&warmUp) : plugin->readData(&warmUp), 1);
    ASSERT_TRUE(warmUp.device.lastError.isEmpty()) << warmUp.device.lastError.toStdString();
    const int commandsBefore = plc.commandCount() + row.commandsBefore;
    HostMonitor::clear();

    SimulatedPlc::Behaviour vanish;
    // Long enough before the hang-up that a spinning wait would show in the
    // CPU time, short enough to stay well inside the time-out.
    vanish.delayMs = 300;
    vanish.hangUpAfterBytes = row.hangUpAfterBytes;
    plc.setBehaviourFor(commandsBefore, vanish);
    LogList list = deviceList({item}, QString::number(TimeoutMs));
    list.device.properties["serial_port"] = path;
    QElapsedTimer wall;
    const qint64 cpuBefore = processCpuMs();
    wall.start();
    const int result = row.write ? plugin->writeData(&list) : plugin->readData(&list);
    const qint64 wallMs = wall.elapsed();
    const qint64 cpuMs = processCpuMs() - cpuBefore;

    EXPECT_EQ(result, row.result);
    EXPECT_EQ(list.device.lastError.toStdString(), row.deviceError);
    EXPECT_EQ(list.items[0].item.lastError.toStdString(), row.itemError);
    if (!row.write) {
        EXPECT_EQ(list.items[0].values.value(Value).toStdString(), Unset.toStdString());
    }
    EXPECT_EQ(plc.commandCount(), commandsBefore + 1);
    EXPECT_LT(wallMs, TimeoutMs);
    EXPECT_GE(wallMs, vanish.delayMs);
    EXPECT_LT(cpuMs * 4, wallMs) << "CPU " << cpuMs << " ms in " << wallMs << " ms";
    EXPECT_EQ(HostMonitor::heldLocks(path), 0);
    EXPECT_EQ(HostMonitor::lockEvents().size(), 2);

    ASSERT_TRUE(QFile::remove(path));
    LogList next = deviceList({makeItem("DM5", Int16, Unset)}, QString::number(TimeoutMs));
    next.device.properties["serial_port"] = path;
    const int nextResult = row.write ? plugin->writeData(&next) : plugin->readData(&next);
    EXPECT_EQ(nextResult, 0);
    EXPECT_EQ(next.device.lastError.toStdString(), "Error initializing serial port");
    EXPECT_EQ(next.items[0].values.value(Value).toStdString(), Unset.toStdString());
    EXPECT_TRUE(next.items[0].item.lastError.isEmpty()) << next.items[0].item.lastError.toStdString();
    EXPECT_EQ(HostMonitor::heldLocks(path), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, VanishingLine,
    ::testing::Values(
        // The answer to a four-word read is 27 bytes; the line goes after 5 of them.
        VanishCase{"ReadMidAnswer", false, "DM5", LongReal, nullptr, 5, 0, 0, NothingCameBack, ""},
        VanishCase{"ReadBeforeAnyByte", false, "DM5", Int16, nullptr, 0, 0, 0, NothingCameBack, ""},
        VanishCase{"BitWordRead", true, "DM5.3", Bool, "1", 7, 0, 0, NothingCameBack,
                   "Not written: the call ended at a time-out"},
        VanishCase{"BitWrite", true, "DM5.3", Bool, "1", 4, 1, 1, WriteUnconfirmed, "Timeout: write not confirmed"},
        VanishCase{"WordWrite", true, "DM5", Int32, "-2", 6, 0, 1, WriteUnconfirmed,
                   "Timeout: write not confirmed"}), RowName());
