#include "plugin/readplan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct PlanItem {
    const char *area;
    int first;
    int words;
    int bank = PlcItem::noBank;
};

// A span as "D5+3:0@0,2@1": area (and EM bank, "EC_5"), first word, words,
// then each item's place in the list and its offset in the span.
std::string spanText(const ReadPlan::Span &span)
{
    const std::string bank =
        span.range.bank == PlcItem::noBank ? "" : QString::number(span.range.bank, 16).toUpper().toStdString() + "_";
    std::string text = span.range.designator.toStdString() + bank + std::to_string(span.range.word) + "+" +
                       std::to_string(span.range.words) + ":";
    for (int i = 0; i < span.parts.size(); ++i) {
        text += (i ? "," : "") + std::to_string(span.parts[i].place) + "@" + std::to_string(span.parts[i].offset);
    }
    return text;
}

// A new read that costs nothing beside its words: gaps never end a span.
const int NoCost = 1 << 30;

struct PlanCase {
    const char *name;
    std::vector<PlanItem> items;
    int maxWords;
    std::vector<std::string> spans;
    int newReadChars = NoCost;
};

void PrintTo(const PlanCase &row, std::ostream *out)
{
    *out << row.name;
}

class ReadPlanSpans : public ::testing::TestWithParam<PlanCase>
{
};

TEST_P(ReadPlanSpans, GroupsItemsOfOneAreaWithinTheLimit)
{
    const PlanCase &row = GetParam();
    ReadPlan plan;
    for (size_t i = 0; i < row.items.size(); ++i) {
        const PlanItem &item = row.items[i];
        PlcItem typed;
        typed.designator = QString::fromLatin1(item.area);
        typed.header = QStringLiteral("h") + typed.designator;
        typed.word = item.first;
        typed.words = item.words;
        typed.bank = item.bank;
        plan.add(int(i), typed);
    }
    std::vector<std::string> spans;
    for (const ReadPlan::Span &span : plan.spans(row.maxWords, row.newReadChars)) {
        spans.push_back(spanText(span));
        // The command is framed from the span's lowest item: its area's header.
        EXPECT_EQ(span.range.header.toStdString(), "h" + span.range.designator.toStdString());
    }
    EXPECT_EQ(spans, row.spans);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, ReadPlanSpans,
    ::testing::Values(
        PlanCase{"NoItems", {}, 30, {}},
        PlanCase{"ConsecutiveWordsInOneSpan", {{"D", 0, 1}, {"D", 1, 1}, {"D", 2, 1}}, 30, {"D0+3:0@0,1@1,2@2"}},
        PlanCase{"GapsCountTowardsTheLimit", {{"D", 0, 1}, {"D", 3, 1}, {"D", 4, 1}}, 4, {"D0+4:0@0,1@3", "D4+1:2@0"}},
        PlanCase{"ExactlyTheLimit", {{"D", 10, 1}, {"D", 39, 1}}, 30, {"D10+30:0@0,1@29"}},
        PlanCase{"OneWordPastTheLimit", {{"D", 10, 1}, {"D", 40, 1}}, 30, {"D10+1:0@0", "D40+1:1@0"}},
        PlanCase{"MultiWordItemMustFitWhole", {{"D", 0, 1}, {"D", 2, 4}}, 5, {"D0+1:0@0", "D2+4:1@0"}},
        PlanCase{"ListOrderIsNotAddressOrder", {{"D", 7, 1}, {"D", 0, 2}, {"D", 3, 1}}, 30, {"D0+8:1@0,2@3,0@7"}},
        PlanCase{"AreasInTheOrderTheyFirstAppear",
                 {{"H", 5, 1}, {"D", 1, 1}, {"H", 0, 1}, {"D", 0, 1}}, 30, {"H0+6:2@0,0@5", "D0+2:3@0,1@1"}},
        PlanCase{"ItemsOnOneWordInListOrder", {{"D", 4, 1}, {"D", 4, 1}, {"D", 3, 2}}, 30, {"D3+2:2@0,0@1,1@1"}},
        PlanCase{"OverlappingItemsWidenTheSpan", {{"D", 0, 4}, {"D", 2, 4}}, 30, {"D0+6:0@0,1@2"}},
        PlanCase{"ItemWiderThanTheLimitAlone", {{"D", 0, 1}, {"D", 1, 4}, {"D", 5, 1}}, 2,
                 {"D0+1:0@0", "D1+4:1@0", "D5+1:2@0"}},
        PlanCase{"LimitAboveThirtyMeansLongerReads", {{"D", 0, 1}, {"D", 30, 1}, {"D", 99, 1}}, 100,
                 {"D0+100:0@0,1@30,2@99"}},
        PlanCase{"LimitAboveTheMostIsTheMost", {{"D", 0, 1}, {"D", 999, 1}}, 5000, {"D0+1:0@0", "D999+1:1@0"}},
        PlanCase{"GapNoDearerThanANewReadIsRead", {{"D", 0, 1}, {"D", 8, 1}}, 30, {"D0+9:0@0,1@8"},
                 ReadPlan::NewReadChars},
        PlanCase{"GapDearerThanANewReadEndsTheSpan", {{"D", 0, 1}, {"D", 9, 1}, {"D", 10, 2}}, 30,
                 {"D0+1:0@0", "D9+3:1@0,2@1"}, ReadPlan::NewReadChars},
        PlanCase{"GapAfterAWideItemCountsFromItsEnd", {{"D", 0, 4}, {"D", 11, 1}}, 30, {"D0+12:0@0,1@11"},
                 ReadPlan::NewReadChars},
        PlanCase{"DelaysMakeANewReadDearer", {{"D", 0, 1}, {"D", 20, 1}}, 30, {"D0+21:0@0,1@20"},
                 ReadPlan::NewReadChars + 48},
        PlanCase{"LimitOfOneIsOneReadPerItem", {{"D", 0, 1}, {"D", 1, 1}}, 1, {"D0+1:0@0", "D1+1:1@0"}},
        PlanCase{"EachBankOfEmIsAnAreaOfItsOwn", {{"E", 0, 1, 0}, {"E", 1, 1, 0xC}, {"E", 2, 1, 0}, {"E", 0, 1, 0xC}},
                 30, {"E0_0+3:0@0,2@2", "EC_0+2:3@0,1@1"}}),
    [](const ::testing::TestParamInfo<PlanCase> &info) { return std::string(info.param.name); });

TEST(ReadPlanBlockWords, PlainDigitsFromOneToTheMostOthersReadOnePerItem)
{
    const struct {
        const char *text;
        int words;
    } rows[] = {{"", 1},     {"1", 1},   {"2", 2},     {"30", 30}, {"031", 31},    {"31", 31},
                {"999", 999}, {"1000", 999}, {"99999999999", 999}, {"0", 1}, {"-5", 1}, {"+5", 1}, {" 5", 1},
                {"5 ", 1},   {"five", 1}, {"2.5", 1},  {"\xd9\xa5", 1}};
    for (const auto &row : rows)
        EXPECT_EQ(ReadPlan::blockWords(QString::fromUtf8(row.text)), row.words) << '"' << row.text << '"';
}

} // namespace
