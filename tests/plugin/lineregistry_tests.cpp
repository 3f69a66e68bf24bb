#include "plugin/hostlinkline.h"
#include "plugin/lineregistry.h"

#include <gtest/gtest.h>

#include <QSet>

// What a call learnt of a line is what the next call on that device finds,
// and nothing of it reaches another device or a new device that was given
// the number of one gone.
TEST(LineRegistry, KeepsEachDevicesStateUntilTheDeviceIsMadeAnew)
{
    LineRegistry registry;
    const LineRegistry::PortId first{0x8803, 1000};
    LineRegistry::PortState state = registry.take(first);
    EXPECT_EQ(state.echo, LineRegistry::PortState::Echo::Unknown);
    EXPECT_TRUE(state.units.isEmpty());
    state.echo = LineRegistry::PortState::Echo::Echoes;
    state.units[7].inStep = true;
    registry.give(first, state);

    const LineRegistry::PortState again = registry.take(first);
    EXPECT_EQ(again.echo, LineRegistry::PortState::Echo::Echoes);
    EXPECT_TRUE(again.units.value(7).inStep);
    EXPECT_FALSE(again.units.value(8).inStep);

    EXPECT_TRUE(registry.take({0x8804, 1000}).units.isEmpty()) << "another device";
    EXPECT_TRUE(registry.take({0x8803, 2000}).units.isEmpty()) << "a new device under the old number";
    // Once the new one is in use, the old one's state is gone for good.
    registry.give({0x8803, 2000}, LineRegistry::PortState());
    EXPECT_TRUE(registry.take(first).units.isEmpty());
}

// Markers must never repeat across programs and runs: drawn, not counted.
TEST(SyncMarker, TextIsEightDigitsOrCapitalsDrawnAnewEachTime)
{
    QSet<QByteArray> seen;
    for (int i = 0; i < 200; ++i) {
        const QByteArray text = HostlinkLine::markerText();
        ASSERT_EQ(text.size(), 8);
        for (char c : text)
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')) << text.constData();
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 200);
}
