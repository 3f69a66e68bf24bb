#include "addressing/stateitems.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

namespace {

struct NameCase {
    const char *name;
    const char *text;
    ItemKind kind;
};

void PrintTo(const NameCase &c, std::ostream *os)
{
    *os << c.name;
}

class StateNames : public testing::TestWithParam<NameCase>
{
};

} // namespace

// A state item's name is taken whole, in either case of its ASCII letters;
// any other text is left to the area table.
TEST_P(StateNames, NameTheirKindWholeAndInAnyCase)
{
    EXPECT_EQ(StateItems::kindOf(QString::fromUtf8(GetParam().text)), GetParam().kind);
}

INSTANTIATE_TEST_SUITE_P(
    StateItems, StateNames,
    testing::Values(NameCase{"Mode", "_MODE", ItemKind::Mode}, NameCase{"LowerCase", "_model", ItemKind::Model},
                    NameCase{"MixedCase", "_Fcs_Errors", ItemKind::FcsErrors},
                    NameCase{"LastCount", "_LONGEST_MS", ItemKind::LongestMs},
                    NameCase{"CharacterAfter", "_MODE1", ItemKind::Words},
                    NameCase{"BlankBefore", " _MODE", ItemKind::Words},
                    NameCase{"BlankAfter", "_CLOCK ", ItemKind::Words},
                    NameCase{"WithoutTheMark", "MODE", ItemKind::Words},
                    NameCase{"MarkAlone", "_", ItemKind::Words}, NameCase{"Empty", "", ItemKind::Words},
                    // U+017F folds to "s" in Unicode, but is no letter of a name.
                    NameCase{"LongSInPlaceOfS", "_ME\xc5\xbf\xc5\xbf""AGE", ItemKind::Words},
                    NameCase{"AreaAddress", "DM100", ItemKind::Words}),
    RowName());
