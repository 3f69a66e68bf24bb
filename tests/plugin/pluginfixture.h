#ifndef PLUGINFIXTURE_H
#define PLUGINFIXTURE_H

#include "host/hostmonitor.h"
#include "host/hostrecords.h"
#include "host/vemointerface.h"
#include "tests/support/loadplugin.h"
#include "tools/simulatedplc.h"

#include <QPluginLoader>
#include <QStringList>
#include <gtest/gtest.h>

// A line's first call sends the driver's sync marker before anything else,
// so the first item's command is the simulated PLC's command 1.
constexpr int FirstItemCommand = 1;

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
