#include "plugin/writeplan.h"

#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// An item to write: 'W' words of an area from first on, 'B' a bit of the
// word first, 'X' one that shares no command.
struct PlanItem {
    char kind;
    const char *area;
    int first;
    int words;
    int bank = PlcItem::noBank;
};

// A run as "W5+3:0,1": its kind, first word, words, then its items' places.
std::string runText(const WritePlan::Run &run)
{
    const char kind = run.kind == WritePlan::Kind::Words ? 'W' : run.kind == WritePlan::Kind::Bit ? 'B' : 'X';
    std::string text = std::string(1, kind);
    if (run.kind != WritePlan::Kind::Alone)
        text += std::to_string(run.first) + "+" + std::to_string(run.words);
    text += ":";
    for (int i = 0; i < run.places.size(); ++i)
        text += (i ? "," : "") + std::to_string(run.places[i]);
    return text;
}

struct PlanCase {
    const char *name;
    std::vector<PlanItem> items;
    int maxWords;
    std::vector<std::string> runs;
};

class WritePlanRuns : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(WritePlanRuns, JoinsOnlyNeighboursInTheListAndInThePlc)
{
    const PlanCase &row = GetParam();
    WritePlan plan;
    for (size_t i = 0; i < row.items.size(); ++i) {
        const PlanItem &item = row.items[i];
        PlcItem typed;
        typed.designator = QString::fromLatin1(item.area);
        typed.word = item.first;
        typed.words = item.words;
        typed.bank = item.bank;
        if (item.kind == 'W')
            plan.addWords(int(i), typed);
        else if (item.kind == 'B')
            plan.addBit(int(i), typed);
        else
            plan.addAlone(int(i));
    }
    std::vector<std::string> runs;
    for (const WritePlan::Run &run : plan.runs(row.maxWords))
        runs.push_back(runText(run));
    EXPECT_EQ(runs, row.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, WritePlanRuns,
    ::testing::Values(
        PlanCase{"NoItems", {}, 29, {}},
        PlanCase{"NeighbourWordsInOneRun", {{'W', "D", 0, 1}, {'W', "D", 1, 2}, {'W', "D", 3, 4}}, 29, {"W0+7:0,1,2"}},
        PlanCase{"AtOneWordEachItemAlone", {{'W', "D", 0, 1}, {'W', "D", 1, 1}, {'B', "H", 5, 1}, {'B', "H", 5, 1}},
                 1, {"W0+1:0", "W1+1:1", "B5+1:2", "B5+1:3"}},
        PlanCase{"AGapEndsTheRun", {{'W', "D", 0, 1}, {'W', "D", 2, 1}}, 29, {"W0+1:0", "W2+1:1"}},
        PlanCase{"AddressOrderIsNotListOrder", {{'W', "D", 1, 1}, {'W', "D", 0, 1}}, 29, {"W1+1:0", "W0+1:1"}},
        PlanCase{"AnotherAreaBetweenKeepsTheOrder", {{'W', "D", 0, 1}, {'W', "H", 1, 1}, {'W', "D", 1, 1}}, 29,
                 {"W0+1:0", "W1+1:1", "W1+1:2"}},
        PlanCase{"AnItemAloneBetweenEndsTheRun", {{'W', "D", 0, 1}, {'X', "", 0, 0}, {'W', "D", 1, 1}}, 29,
                 {"W0+1:0", "X:1", "W1+1:2"}},
        PlanCase{"SameWordInAnotherAreaIsNoNeighbour", {{'W', "D", 0, 1}, {'W', "H", 1, 1}}, 29, {"W0+1:0", "W1+1:1"}},
        PlanCase{"ExactlyTheLimit", {{'W', "D", 0, 4}, {'W', "D", 4, 3}}, 7, {"W0+7:0,1"}},
        PlanCase{"OneWordPastTheLimit", {{'W', "D", 0, 4}, {'W', "D", 4, 4}}, 7, {"W0+4:0", "W4+4:1"}},
        PlanCase{"LimitAboveTwentyNineIsTwentyNine",
                 {{'W', "D", 0, 29}, {'W', "D", 29, 1}}, 500, {"W0+29:0", "W29+1:1"}},
        PlanCase{"BitsOfOneWordInOneRun", {{'B', "H", 5, 1}, {'B', "H", 5, 1}, {'B', "H", 6, 1}, {'B', "H", 6, 1}}, 2,
                 {"B5+1:0,1", "B6+1:2,3"}},
        PlanCase{"BitsOfOneWordApartInTheListAreTwoRuns", {{'B', "H", 5, 1}, {'W', "H", 7, 1}, {'B', "H", 5, 1}}, 29,
                 {"B5+1:0", "W7+1:1", "B5+1:2"}},
        PlanCase{"ABitAndItsWordAreNoRun", {{'W', "H", 5, 1}, {'B', "H", 5, 1}, {'W', "H", 6, 1}}, 29,
                 {"W5+1:0", "B5+1:1", "W6+1:2"}},
        PlanCase{"NeighbourWordsOfOneEmBankInOneRun", {{'W', "E", 0, 1, 2}, {'W', "E", 1, 2, 2}}, 29, {"W0+3:0,1"}},
        PlanCase{"NeighbourWordsInTheNextBankAreNoNeighbours", {{'W', "E", 0, 1, 0}, {'W', "E", 1, 1, 1}}, 29,
                 {"W0+1:0", "W1+1:1"}},
        PlanCase{"BitsOfOneWordInTwoBanksAreTwoRuns", {{'B', "E", 5, 1, 0}, {'B', "E", 5, 1, 0xC}}, 29,
                 {"B5+1:0", "B5+1:1"}}),
    RowName());

TEST(WritePlanBlockWords, PlainDigitsFromOneToTwentyNineOthersWriteOnePerItem)
{
    const struct {
        const char *text;
        int words;
    } rows[] = {{"", 1},  {"1", 1},   {"2", 2},     {"29", 29},          {"30", 29}, {"999", 29},
                {"0", 1}, {"-5", 1},  {" 5", 1},    {"99999999999", 29}, {"2.5", 1}, {"five", 1}};
    for (const auto &row : rows)
        EXPECT_EQ(WritePlan::blockWords(QString::fromUtf8(row.text)), row.words) << '"' << row.text << '"';
}

} // namespace
