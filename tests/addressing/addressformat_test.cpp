#include "addressing/userdefinedfieldshandler.h"
#include "protocol/systemerror.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

namespace {

// wordNo of a digit run too large for 32 bits: only "out of range" is promised.
constexpr qint32 aboveRange = -2;

struct AddressCase {
    const char *name;
    const char *text;
    int result;
    const char *after; // caller's text afterwards
    const char *area;
    qint32 wordNo;
    qint32 bitNo;
};

// Named rows keep test listings and failure output readable.
void PrintTo(const AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

const AddressCase addressCases[] = {
    // name                 text                   res after       area    word   bit
    {"DmPlain",             "DM100",               1, "D0100",     "DM",   100,   0},
    {"LowerCaseBitZero",    "dm100.0",             1, "D0100",     "DM",   100,   0},
    {"MixedCase",           "Dm100",               1, "D0100",     "DM",   100,   0},
    {"HrBit",               "hr5.3",               1, "H0005",     "HR",   5,     3},
    {"CioTopBit",           "CIO10.15",            1, "I0010",     "CIO",  10,    15},
    {"SrSharesR",           "SR253",               1, "R0253",     "SR",   253,   0},
    {"IrSharesR",           "ir7",                 1, "R0007",     "IR",   7,     0},
    {"SingleLetterS",       "S7",                  1, "R0007",     "S",    7,     0},
    {"CiSharesI",           "CI7.1",               1, "I0007",     "CI",   7,     1},
    {"SymbolArea",          "#12",                 1, "#0012",     "#",    12,    0},
    {"BitAbove15",          "DM100.16",            2, "D0100",     "DM",   100,   16},
    {"BitMaxUnsigned16",    "DM100.65535",         2, "D0100",     "DM",   100,   65535},
    {"Canonical",           "D0100",               1, "D0100",     "D",    100,   0},
    {"NoDigits",            "DM",                  1, "D0000",     "DM",   0,     0},
    {"PointOnly",           "D.3",                 1, "D0000",     "D",    0,     3},
    {"DigitsFirst",         "100DM",               1, "D0100",     "DM",   100,   0},
    {"FirstRunsOnly",       "DM1X2",               1, "D0001",     "DM",   1,     0},
    {"WordZero",            "DM0",                 1, "D0000",     "DM",   0,     0},
    {"WordMax",             "DM9999",              1, "D9999",     "DM",   9999,  0},
    {"LeadingZeros",        "DM00100",             1, "D0100",     "DM",   100,   0},
    {"LongRunSmallValue",   "DM000000000000100",   1, "D0100",     "DM",   100,   0},
    {"SecondPointIgnored",  "DM100.5.7",           1, "D0100",     "DM",   100,   5},
    {"EmptyBitPart",        "DM100.",              1, "D0100",     "DM",   100,   0},
    {"LetterBitPart",       "DM100.x",             1, "D0100",     "DM",   100,   0},
    {"BitBeyond16Bits",     "DM100.70000",         1, "D0100",     "DM",   100,   0},
    {"Word10000",           "DM10000",             0, "DM10000",   "DM",   10000, 0},
    {"Run11Digits",         "DM99999999999",       0, "DM99999999999", "DM", aboveRange, 0},
    {"Run12Digits",         "DM999999999999",      0, "DM999999999999", "DM", aboveRange, 0},
    {"WrapsTo100In32Bits",  "DM4294967396",        0, "DM4294967396", "DM", aboveRange, 0},
    {"UnknownArea",         "XY12",                0, "XY12",      "XY",   12,    0},
    {"DesignatorIIsNoName", "I0010",               0, "I0010",     "I",    10,    0},
    {"LeadingBlank",        " DM100",              0, " DM100",    " DM",  100,   0},
    {"BlankBeforeWord",     "DM 100",              0, "DM 100",    "DM ",  100,   0},
    {"SignJoinsArea",       "DM-5",                0, "DM-5",      "DM-",  5,     0},
    {"Empty",               "",                    0, "",          "",     0,     0},
    {"OnlyBitPart",         ".5",                  0, ".5",        "",     0,     5},
};

class AddressFormat : public testing::TestWithParam<AddressCase>
{
protected:
    UserDefinedFieldsHandler handler;
};

TEST_P(AddressFormat, ResultCanonicalTextAndParsedRecord)
{
    const AddressCase &c = GetParam();
    QString text = QString::fromLatin1(c.text);

    EXPECT_EQ(handler.checkAddressFormat(&text), c.result);
    EXPECT_EQ(text, QString::fromLatin1(c.after));
    EXPECT_EQ(handler.address.area, QString::fromLatin1(c.area));
    if (c.wordNo == aboveRange)
        EXPECT_GT(handler.address.wordNo, 9999);
    else
        EXPECT_EQ(handler.address.wordNo, c.wordNo);
    EXPECT_EQ(handler.address.bitNo, c.bitNo);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressFormat, testing::ValuesIn(addressCases), RowName());

TEST(AddressFormatRecord, InvalidParseStillReplacesTheLastOne)
{
    UserDefinedFieldsHandler handler;
    QString bitAddress = QStringLiteral("HR5.3");
    QString unknown = QStringLiteral("XY12");

    ASSERT_EQ(handler.checkAddressFormat(&bitAddress), 1);
    EXPECT_EQ(handler.checkAddressFormat(&unknown), 0);
    EXPECT_EQ(handler.address.area, QStringLiteral("XY"));
    EXPECT_EQ(handler.address.wordNo, 12);
    EXPECT_EQ(handler.address.bitNo, 0);
}

TEST(AddressFormatRecord, InitialValues)
{
    const UserDefinedFieldsHandler::memoryAddress record;
    EXPECT_EQ(record.wordNo, -1);
    EXPECT_EQ(record.bitNo, 0);
    EXPECT_TRUE(record.area.isEmpty());
    EXPECT_TRUE(record.addressPart.isEmpty());
}

TEST(AddressFormatRecord, AddressPartIsTextBeforeFirstPoint)
{
    UserDefinedFieldsHandler::memoryAddress record;
    QString text = QStringLiteral("dm100.5.7");
    record.init(&text);
    EXPECT_EQ(record.addressPart, QStringLiteral("dm100"));
    EXPECT_EQ(text, QStringLiteral("dm100.5.7"));

    QString noPoint = QStringLiteral("hr5");
    record.init(&noPoint);
    EXPECT_EQ(record.addressPart, QStringLiteral("hr5"));
}

TEST(MemoryAreas, ConstructorRegistersTheTableInOrder)
{
    const UserDefinedFieldsHandler handler;
    const QStringList names = {"R", "H", "A", "L", "T", "D", "X", "S", "#", "$", "%",
                               "IR", "CI", "HR", "AR", "LR", "TC", "DM", "FX", "SR", "CIO"};
    const QStringList designators = {"R", "H", "A", "L", "T", "D", "X", "R", "#", "$", "%",
                                     "R", "I", "H", "A", "L", "T", "D", "X", "R", "I"};
    EXPECT_EQ(handler.areaNames, names);
    EXPECT_EQ(handler.areaDesignators, designators);
}

// Every name, through its canonical text and back: the canonical text must
// parse to itself, except for designator "I", which is no area name.
TEST(MemoryAreas, CanonicalTextParsesAgainForEveryDesignatorButI)
{
    UserDefinedFieldsHandler handler;
    const QStringList names = handler.areaNames;
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const QString designator = handler.areaDesignators.at(i);
        QString text = names.at(i).toLower() + QStringLiteral("42.3");
        ASSERT_EQ(handler.checkAddressFormat(&text), 1);
        ASSERT_EQ(text, designator + QStringLiteral("0042"));

        const QString canonical = text;
        const int expected = designator == QStringLiteral("I") ? 0 : 1;
        EXPECT_EQ(handler.checkAddressFormat(&text), expected);
        EXPECT_EQ(text, canonical);
        EXPECT_EQ(handler.address.bitNo, 0);
    }
}

struct AddAreaCase {
    const char *name;
    const char *area;
    const char *designator;
    int result;
};

void PrintTo(const AddAreaCase &c, std::ostream *os)
{
    *os << c.name;
}

const AddAreaCase addAreaCases[] = {
    {"NameTooLong", "ABCD", "Q", AreaNameTooLong},
    {"NameTestedBeforeDesignator", "ABCD", "QQ", AreaNameTooLong},
    {"EmptyDesignator", "Q", "", AreaDesignatorTooLong},
    {"TwoCharDesignator", "Q", "QQ", AreaDesignatorTooLong},
    {"DuplicateTestedLast", "DM", "QQ", AreaDesignatorTooLong},
    {"Duplicate", "DM", "Q", AreaAlreadyStored},
    {"DuplicateInLowerCase", "dm", "q", AreaAlreadyStored},
};

class AddAreaRefused : public testing::TestWithParam<AddAreaCase>
{
};

TEST_P(AddAreaRefused, ReturnsErrorAndChangesNothing)
{
    const AddAreaCase &c = GetParam();
    UserDefinedFieldsHandler handler;
    const QStringList names = handler.areaNames;
    const QStringList designators = handler.areaDesignators;

    EXPECT_EQ(handler.addArea(QString::fromLatin1(c.area), QString::fromLatin1(c.designator)), c.result);
    EXPECT_EQ(handler.areaNames, names);
    EXPECT_EQ(handler.areaDesignators, designators);
}

INSTANTIATE_TEST_SUITE_P(Table, AddAreaRefused, testing::ValuesIn(addAreaCases), RowName());

TEST(AddArea, NewAreaIsStoredInUpperCaseAndUsable)
{
    UserDefinedFieldsHandler handler;
    ASSERT_EQ(handler.addArea(QStringLiteral("epm"), QStringLiteral("e")), Ok);
    EXPECT_EQ(handler.areaNames.last(), QStringLiteral("EPM"));
    EXPECT_EQ(handler.areaDesignators.last(), QStringLiteral("E"));

    QString text = QStringLiteral("Epm12.4");
    EXPECT_EQ(handler.checkAddressFormat(&text), 1);
    EXPECT_EQ(text, QStringLiteral("E0012"));
}

// An address may hold any character and a registered area any name and
// designator: letters outside ASCII are non-digits like any other, digits
// are ASCII digits only, and a designator that is a digit heads no address.
struct WideAddressCase {
    const char *name;
    const char *areaName;   // UTF-8; registered first unless null
    const char *designator; // UTF-8
    const char *text;       // UTF-8
    int result;
    const char *after;      // UTF-8
    qint32 wordNo;
    qint32 bitNo;
};

void PrintTo(const WideAddressCase &c, std::ostream *os)
{
    *os << c.name;
}

const WideAddressCase wideAddressCases[] = {
    {"LatinAreaName",          "\u00e9", "E",      "\u00e912.3",       1, "E0012",      12, 3},
    {"GreekDesignator",        "Q",      "\u03c9", "q12.16",           2, "\u03a90012", 12, 16},
    {"DigitDesignator",        "Q",      "5",      "Q12.1",            0, "Q12.1",      12, 1},
    {"AreaOutsideTheBmp",      "\U0001F600", "Z", "\U0001F6007.2",    1, "Z0007",      7,  2},
    {"FullWidthDigitsNoWord",  nullptr,  nullptr,  "DM\uff11\uff10",    0, "DM\uff11\uff10", 0, 0},
    {"ArabicDigitsJoinArea",   nullptr,  nullptr,  "dm\u0661\u06623",   0, "dm\u0661\u06623", 3, 0},
    {"PairInAreaBeforeWord",   nullptr,  nullptr,  "DM\U0001F600100",  0, "DM\U0001F600100", 100, 0},
};

class WideAddressFormat : public testing::TestWithParam<WideAddressCase>
{
};

TEST_P(WideAddressFormat, ResultCanonicalTextAndWord)
{
    const WideAddressCase &c = GetParam();
    UserDefinedFieldsHandler handler;
    if (c.areaName) {
        ASSERT_EQ(handler.addArea(QString::fromUtf8(c.areaName), QString::fromUtf8(c.designator)), Ok);
    }
    QString text = QString::fromUtf8(c.text);

    EXPECT_EQ(handler.checkAddressFormat(&text), c.result);
    EXPECT_EQ(text, QString::fromUtf8(c.after));
    EXPECT_EQ(handler.address.wordNo, c.wordNo);
    EXPECT_EQ(handler.address.bitNo, c.bitNo);
}

INSTANTIATE_TEST_SUITE_P(Table, WideAddressFormat, testing::ValuesIn(wideAddressCases), RowName());

} // namespace
