// What a read or a write puts on the line, against characters counted by
// hand from the frames: a read command of one area is 17 characters ("@",
// unit, header, word, count, FCS, "*" CR), its answer 11 plus 4 a word;
// a write command 13 plus 4 a word, its answer 11.

#include "tools/hostlink/wiretime.h"

#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace {

struct WireRow {
    const char *name;
    bool write;
    int blockWords;
    std::vector<const char *> items;
    int characters;
};

void PrintTo(const WireRow &row, std::ostream *out)
{
    *out << row.name;
}

class WireCharacters : public ::testing::TestWithParam<WireRow>
{
};

TEST_P(WireCharacters, AreThoseOfThePlansCommandsAndAnswers)
{
    const WireRow &row = GetParam();
    LineSettings line;
    line.set(row.write ? DeviceSettings::WriteBlockWords : DeviceSettings::ReadBlockWords, row.blockWords);
    QList<ItemArgument> items;
    for (const char *text : row.items) {
        ItemArgument item;
        ASSERT_EQ(item.parse(QLatin1String(text), row.write ? ItemArgument::ToWrite : ItemArgument::ToRead),
                  QString());
        QString problem;
        items.append(item.expanded(&problem));
        ASSERT_TRUE(problem.isEmpty());
    }
    EXPECT_EQ(row.write ? WireTime::writeCharacters(line, items) : WireTime::readCharacters(line, items),
              row.characters);
}

INSTANTIATE_TEST_SUITE_P(
    Tools, WireCharacters,
    ::testing::Values(
        WireRow{"OneWord", false, 1, {"DM100:int16"}, 17 + 15},
        WireRow{"ALongRealAlone", false, 1, {"DM100:lreal"}, 17 + 11 + 16},
        WireRow{"ItemByItem", false, 1, {"DM0:int16*100"}, 100 * (17 + 15)},
        // Spans of 30, 30, 30 and 10 words.
        WireRow{"InBlocksOfThirty", false, 30, {"DM0:int16*100"}, 4 * 17 + 3 * (11 + 120) + (11 + 40)},
        // One read answered in two frames: the first of 30 words ends in
        // CR alone, one CR asks for the second, of 10 words with its FCS.
        WireRow{"InTwoFrames", false, 999, {"DM0:word*40"}, 17 + (7 + 120 + 2 + 1) + 1 + (40 + 2 + 2)},
        WireRow{"RefusedItemsSendNothing", false, 1, {"DM10000:int16", "DM100:int16"}, 17 + 15},
        WireRow{"WriteOfAWord", true, 1, {"DM1:int16=1"}, (13 + 4) + 11},
        WireRow{"WriteOfNeighbours", true, 29, {"DM1:int16=1", "DM2:int16=2", "DM3:int16=3"}, (13 + 12) + 11},
        // A bit: a read of its word and a write of it.
        WireRow{"WriteOfABit", true, 1, {"HR5.3:bool=1"}, (17 + 15) + (13 + 4) + 11},
        WireRow{"WriteOfTwoBitsOfAWord", true, 29, {"HR5.3:bool=1", "HR5.4:bool=0"}, (17 + 15) + (13 + 4) + 11},
        WireRow{"WriteOfAllSixteenBitsOfAWord", true, 29,
                {"HR5.0:bool=1", "HR5.1:bool=0", "HR5.2:bool=1", "HR5.3:bool=0", "HR5.4:bool=1", "HR5.5:bool=0",
                 "HR5.6:bool=1", "HR5.7:bool=0", "HR5.8:bool=1", "HR5.9:bool=0", "HR5.10:bool=1", "HR5.11:bool=0",
                 "HR5.12:bool=1", "HR5.13:bool=0", "HR5.14:bool=1", "HR5.15:bool=0"},
                (13 + 4) + 11},
        WireRow{"RefusedWriteSendsNothing", true, 1, {"DM10000:int16=1"}, 0}),
    RowName());

// 11 bits a character at 7E2, 10 at 8N1.
TEST(WireTime, IsTheCharactersAtTheLinesSpeedAndFormat)
{
    LineSettings line;
    EXPECT_EQ(WireTime::ms(line, 9600), 11000);
    line.set(DeviceSettings::Baudrate, 19200);
    line.set(DeviceSettings::DataBits, 8);
    line.set(DeviceSettings::Parity, QStringLiteral("N"));
    line.set(DeviceSettings::StopBits, 1);
    EXPECT_EQ(WireTime::ms(line, 9600), 5000);
}

} // namespace
