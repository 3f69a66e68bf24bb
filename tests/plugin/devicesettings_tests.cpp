#include "plugin/devicesettings.h"

#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// What the driver makes of a device property's text, setting by setting:
// the ranges and defaults are those the README and the schema give.
struct ReadingRow {
    const char *name;
    DeviceSettings::Id setting;
    const char *text;
    int value;
};

void PrintTo(const ReadingRow &row, std::ostream *out)
{
    *out << row.name;
}

class SettingReadings : public ::testing::TestWithParam<ReadingRow>
{
};

TEST_P(SettingReadings, TakeTheTextAsTheDriverDoes)
{
    const ReadingRow &row = GetParam();
    EXPECT_EQ(DeviceSettings::number(row.setting, QString::fromUtf8(row.text)), row.value) << '"' << row.text << '"';
}

using S = DeviceSettings;

INSTANTIATE_TEST_SUITE_P(
    Plugin, SettingReadings,
    ::testing::Values(
        // A time-out below one millisecond is no wait: the default's ten seconds.
        ReadingRow{"TimeoutAsGiven", S::Timeout, "300", 300},
        ReadingRow{"TimeoutUnsetIsTheDefault", S::Timeout, "", 10000},
        ReadingRow{"TimeoutZeroIsTheDefault", S::Timeout, "0", 10000},
        ReadingRow{"TimeoutNegativeIsTheDefault", S::Timeout, "-5", 10000},
        ReadingRow{"TimeoutNoNumberIsTheDefault", S::Timeout, "abc", 10000},
        ReadingRow{"TimeoutAboveTheProgramsMostIsKept", S::Timeout, "7200000", 7200000},
        // The field line's settings: plain digits within the range, the
        // nearest bound beyond it, the default for any other text.
        ReadingRow{"RetriesAsGiven", S::Retries, "3", 3},
        ReadingRow{"RetriesAboveTheMost", S::Retries, "9", 5},
        ReadingRow{"RetriesUnset", S::Retries, "", 0},
        ReadingRow{"RetriesWithASign", S::Retries, "+2", 0},
        ReadingRow{"RetriesWithASpace", S::Retries, " 2", 0},
        ReadingRow{"SendDelayAtTheMost", S::SendDelay, "60000", 60000},
        ReadingRow{"SendDelayAboveTheMost", S::SendDelay, "60001", 60000},
        ReadingRow{"DemoteAfterAboveTheMost", S::DemoteAfter, "2000000", 1000000},
        ReadingRow{"DemoteForLeadingZeros", S::DemoteFor, "0400", 400},
        ReadingRow{"DemoteForNoNumberIsItsDefault", S::DemoteFor, "x", 30000},
        ReadingRow{"DemoteForUnsetIsItsDefault", S::DemoteFor, "", 30000},
        ReadingRow{"RtsBeforeAboveTheMost", S::RtsBeforeSend, "1001", 1000},
        ReadingRow{"RtsAfterAsGiven", S::RtsAfterSend, "7", 7},
        // Only "1" is on.
        ReadingRow{"Rs485On", S::Rs485, "1", 1},
        ReadingRow{"Rs485Off", S::Rs485, "0", 0},
        ReadingRow{"Rs485Unset", S::Rs485, "", 0},
        ReadingRow{"Rs485AWord", S::Rs485, "on", 0},
        ReadingRow{"Rs485LeadingZero", S::Rs485, "01", 0},
        // Leading zeros make a text long, not large.
        ReadingRow{"ReadBlockWordsLeadingZeros", S::ReadBlockWords, "00030", 30},
        ReadingRow{"WriteBlockWordsLeadingZeros", S::WriteBlockWords, "000000005", 5},
        ReadingRow{"WriteBlockWordsLongAndLarge", S::WriteBlockWords, "000000030", 29},
        // A choice is its place among the column's choices, exactly as the
        // host stores it; any other text is the default's place.
        ReadingRow{"WordOrderHighFirst", S::WordOrder, "high_first", 1},
        ReadingRow{"WordOrderLowFirst", S::WordOrder, "low_first", 0},
        ReadingRow{"ByteOrderInAnotherCaseIsTheDefault", S::ByteOrder, "High_First", 0},
        ReadingRow{"BaudrateAsGiven", S::Baudrate, "19200", 19200},
        ReadingRow{"DataBitsAsGiven", S::DataBits, "8", 8}),
    RowName());

// The line unit gets the settings of the properties, and a property that
// was missing is in the record afterwards, empty, as the host has always
// had its records back.
TEST(DeviceSettingsLine, ComesFromThePropertiesAndAddsTheMissingOnes)
{
    QMap<QString, QString> properties = {{"timeout", "250"}, {"retries", "2"}, {"send_delay", "40"},
                                         {"demote_after", "3"}};
    const HostlinkLine::Settings settings = DeviceSettings::lineSettings(properties, 7);
    EXPECT_EQ(settings.unit, 7);
    EXPECT_EQ(settings.timeoutMs, 250);
    EXPECT_EQ(settings.retries, 2);
    EXPECT_EQ(settings.sendDelayMs, 40);
    EXPECT_EQ(settings.demoteAfter, 3);
    EXPECT_EQ(settings.demoteForMs, 30000);
    EXPECT_EQ(properties.value("demote_for", "absent"), QString());
}

} // namespace
