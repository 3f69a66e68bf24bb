#ifndef PLUGINFIXTURE_H
#define PLUGINFIXTURE_H

#include "host/hostmonitor.h"
#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "tests/support/loadplugin.h"
#include "tests/support/qtprinters.h"
#include "tools/simulatedplc.h"

#include <QPluginLoader>
#include <QStringList>
#include <gtest/gtest.h>

// A line's first call sends the driver's status read, which learns whether
// the line echoes, and its sync marker before anything else, so the first
// item's command is the simulated PLC's command 2.
constexpr int FirstItemCommand = 2;
constexpr int FirstMarkerCommand = 1;

// What the device says of a call that ended at a time-out, by what came back.
constexpr char NothingCameBack[] = "Timeout: nothing came back";
constexpr char OnlyMisfitsCameBack[] = "Timeout: only frames of another unit or for another command came back";
constexpr char OnlyEchoCameBack[] = "Timeout: only the line's own echo came back";
constexpr char OnlyDamagedCameBack[] = "Timeout: only damaged frames came back";
constexpr char CouldNotSend[] = "Timeout: a command could not be sent whole";
constexpr char AnswerUnfinished[] = "Timeout: an answer began to come back but had not ended by the time-out";
constexpr char WriteAnswerUnfinished[] =
    "Timeout reading: an answer began to come back but had not ended by the time-out";
constexpr char WriteUnconfirmed[] = "Timeout reading: the unit answered, but not the write: it may or may not be written";
constexpr char WriteCouldNotSend[] = "Timeout reading: a command could not be sent whole";

// Descriptors of this process that are open on the given path.
int openDescriptorsOn(const QString &path);

DataItem makeItem(const QString &address, int dataType, const QString &value = QString());

// A simulated PLC on a pseudo-terminal and the plugin, with a device set up
// for that line.
class PluginFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    LogList deviceList(const QList<DataItem> &items, const QString &timeoutMs = QStringLiteral("1000"));
    QStringList logTexts() const;
    QStringList warnings() const;
    // What the items sent, the driver's sync markers left out.
    QList<QByteArray> itemCommands() const;
    int itemCommandCount() const;
    // The index the next call's first item command will have, on a line in
    // step after the calls so far.
    int firstItemCommandOfNextCall() const;
    bool logged(const QString &line) const;
    // Every lock on the line was given back, and each unlock came while the
    // port was still open.
    void expectLockBalancedBeforeClose(int calls);

    SimulatedPlc plc;
    QPluginLoader loader;
    VemoInterface *plugin = nullptr;
    QList<int> openAtUnlock;
};

#endif // PLUGINFIXTURE_H
