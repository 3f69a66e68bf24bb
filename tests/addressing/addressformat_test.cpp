#include "addressing/datatypes.h"
#include "addressing/userdefinedfieldshandler.h"
#include "systemerror/systemerror.h"
#include "tests/fuzz/oracle.h"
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
    {"CioTopBit",           "CIO10.15",            1, "R0010",     "CIO",  10,    15},
    {"SrSharesR",           "SR253",               1, "R0253",     "SR",   253,   0},
    {"IrSharesR",           "ir7",                 1, "R0007",     "IR",   7,     0},
    {"SingleLetterS",       "S7",                  1, "R0007",     "S",    7,     0},
    {"CiSharesR",           "CI7.1",               1, "R0007",     "CI",   7,     1},
    {"SymbolArea",          "#12",                 1, "#0012",     "#",    12,    0},
    {"BitAbove15",          "DM100.16",            2, "D0100",     "DM",   100,   16},
    {"BitMaxUnsigned16",    "DM100.65535",         2, "D0100",     "DM",   100,   65535},
    {"Canonical",           "D0100",               1, "D0100",     "D",    100,   0},
    {"NoDigits",            "DM",                  0, "DM",        "DM",   -1,    0},
    {"PointOnly",           "D.3",                 0, "D.3",       "D",    -1,    0},
    {"DigitsFirst",         "100DM",               0, "100DM",     "",     -1,    0},
    {"LettersAfterWord",    "DM1X2",               0, "DM1X2",     "DM",   -1,    0},
    {"WordZero",            "DM0",                 1, "D0000",     "DM",   0,     0},
    {"WordMax",             "DM9999",              1, "D9999",     "DM",   9999,  0},
    {"LeadingZeros",        "DM00100",             1, "D0100",     "DM",   100,   0},
    {"LongRunSmallValue",   "DM000000000000100",   1, "D0100",     "DM",   100,   0},
    {"SecondPoint",         "DM100.5.7",           0, "DM100.5.7", "DM",   -1,    0},
    {"EmptyBitPart",        "DM100.",              0, "DM100.",    "DM",   -1,    0},
    {"LetterBitPart",       "DM100.x",             0, "DM100.x",   "DM",   -1,    0},
    {"BitBeyond16Bits",     "DM100.70000",         2, "D0100",     "DM",   100,   65535},
    {"SignedBit",           "DM100.-1",            0, "DM100.-1",  "DM",   -1,    0},
    {"BitAfterLetters",     "DM100.3x",            0, "DM100.3x",  "DM",   -1,    0},
    {"TrailingLineFeed",    "DM100\n",             0, "DM100\n",   "DM",   -1,    0},
    {"Word10000",           "DM10000",             0, "DM10000",   "DM",   10000, 0},
    {"Run11Digits",         "DM99999999999",       0, "DM99999999999", "DM", aboveRange, 0},
    {"Run12Digits",         "DM999999999999",      0, "DM999999999999", "DM", aboveRange, 0},
    {"WrapsTo100In32Bits",  "DM4294967396",        0, "DM4294967396", "DM", aboveRange, 0},
    {"UnknownArea",         "XY12",                0, "XY12",      "XY",   12,    0},
    {"LetterINamesNoArea",  "I0010",               0, "I0010",     "I",    10,    0},
    {"LeadingBlank",        " DM100",              0, " DM100",    " DM",  100,   0},
    {"BlankBeforeWord",     "DM 100",              0, "DM 100",    "DM ",  100,   0},
    {"SignJoinsArea",       "DM-5",                0, "DM-5",      "DM-",  5,     0},
    {"Empty",               "",                    0, "",          "",     -1,    0},
    {"OnlyBitPart",         ".5",                  0, ".5",        "",     -1,    0},
    {"WordWithoutArea",     "10.3",                0, "10.3",      "",     -1,    0},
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

// The row must be what the address patterns say as well, so that the table
// holds the scanner to the patterns and not to itself.
TEST_P(AddressFormat, RowAgreesWithThePatterns)
{
    const AddressCase &c = GetParam();
    const oracle::patterns::Address expected = oracle::patterns::checkAddress(QString::fromLatin1(c.text));
    EXPECT_EQ(expected.form, c.result);
    EXPECT_EQ(expected.after, QString::fromLatin1(c.after));
    EXPECT_EQ(expected.area, QString::fromLatin1(c.area));
    if (c.wordNo == aboveRange)
        EXPECT_GT(expected.word, 9999);
    else
        EXPECT_EQ(expected.word, c.wordNo);
    EXPECT_EQ(expected.bit, c.bitNo);
}

INSTANTIATE_TEST_SUITE_P(Table, AddressFormat, testing::ValuesIn(addressCases), RowName());

// EM's form, E<bank>_<word>: the bank in one or two hex digits, in either
// case, up to 18 hex; everything else as in every address. A text that does
// not start as EM's form is read as any other address, so E100 and E_100
// name no bank at all.
struct BankedCase {
    const char *name;
    const char *text;
    int result;
    const char *after;
    const char *area;
    qint32 bankNo;
    qint32 wordNo;
    qint32 bitNo;
};

void PrintTo(const BankedCase &c, std::ostream *os)
{
    *os << c.name;
}

constexpr qint32 none = UserDefinedFieldsHandler::noBank;

const BankedCase bankedCases[] = {
    // name                 text            res after        area   bank  word   bit
    {"OneDigitBank",        "E2_100",       1, "E02_0100",   "E",   2,    100,   0},
    {"LowerCase",           "e2_100",       1, "E02_0100",   "E",   2,    100,   0},
    {"Bit",                 "E2_100.05",    1, "E02_0100",   "E",   2,    100,   5},
    {"BitAbove15",          "E2_100.16",    2, "E02_0100",   "E",   2,    100,   16},
    {"Canonical",           "E02_0100",     1, "E02_0100",   "E",   2,    100,   0},
    {"BankZeroWordZero",    "E0_0",         1, "E00_0000",   "E",   0,    0,     0},
    {"LetterBank",          "EC_9999",      1, "E0C_9999",   "E",   12,   9999,  0},
    {"LowerCaseHexBank",    "e0c_100.15",   1, "E0C_0100",   "E",   12,   100,   15},
    {"HighestBank",         "E18_100",      1, "E18_0100",   "E",   0x18, 100,   0},
    {"LeadingZerosInWord",  "E2_00100",     1, "E02_0100",   "E",   2,    100,   0},
    {"BankAbove18",         "E19_100",      0, "E19_100",    "E",   0x19, 100,   0},
    {"BankFF",              "Eff_100",      0, "Eff_100",    "E",   0xFF, 100,   0},
    {"TwoHexLettersBank",   "EEC_1",        0, "EEC_1",      "E",   0xEC, 1,     0},
    {"Word10000",           "E2_10000",     0, "E2_10000",   "E",   2,    10000, 0},
    {"NoWord",              "E2_",          0, "E2_",        "E",   2,    -1,    0},
    {"LettersInWord",       "E2_1X",        0, "E2_1X",      "E",   2,    -1,    0},
    {"SecondMark",          "E2_100_",      0, "E2_100_",    "E",   2,    -1,    0},
    {"EmptyBitPart",        "E2_100.",      0, "E2_100.",    "E",   2,    -1,    0},
    {"NoBank",              "E100",         0, "E100",       "E",   none, 100,   0},
    {"MarkWithoutBank",     "E_100",        0, "E_100",      "E_",  none, 100,   0},
    {"ThreeDigitBank",      "E002_100",     0, "E002_100",   "E",   none, -1,    0},
    {"OtherMark",           "E2-100",       0, "E2-100",     "E",   none, -1,    0},
    {"BlankAfterMark",      "E2_ 100",      0, "E2_ 100",    "E",   2,    -1,    0},
    {"LeadingBlank",        " E2_100",      0, " E2_100",    " E",  none, -1,    0},
    {"BankOfAnAreaWithout", "DM2_100",      0, "DM2_100",    "DM",  none, -1,    0},
    {"EmIsNoName",          "EM2_100",      0, "EM2_100",    "EM",  none, -1,    0},
    {"BankAfterPoint",      "E2.1_5",       0, "E2.1_5",     "E",   none, -1,    0},
};

class BankedAddressFormat : public testing::TestWithParam<BankedCase>
{
protected:
    UserDefinedFieldsHandler handler;
};

TEST_P(BankedAddressFormat, ResultCanonicalTextAndParsedRecord)
{
    const BankedCase &c = GetParam();
    QString text = QString::fromLatin1(c.text);

    EXPECT_EQ(handler.checkAddressFormat(&text), c.result);
    EXPECT_EQ(text, QString::fromLatin1(c.after));
    EXPECT_EQ(handler.address.area, QString::fromLatin1(c.area));
    EXPECT_EQ(handler.address.bankNo, c.bankNo);
    EXPECT_EQ(handler.address.wordNo, c.wordNo);
    EXPECT_EQ(handler.address.bitNo, c.bitNo);
}

TEST_P(BankedAddressFormat, RowAgreesWithThePatterns)
{
    const BankedCase &c = GetParam();
    const oracle::patterns::Address expected = oracle::patterns::checkAddress(QString::fromLatin1(c.text));
    EXPECT_EQ(expected.form, c.result);
    EXPECT_EQ(expected.after, QString::fromLatin1(c.after));
    EXPECT_EQ(expected.area, QString::fromLatin1(c.area));
    EXPECT_EQ(expected.bank, c.bankNo);
    EXPECT_EQ(expected.word, c.wordNo);
    EXPECT_EQ(expected.bit, c.bitNo);
}

INSTANTIATE_TEST_SUITE_P(Table, BankedAddressFormat, testing::ValuesIn(bankedCases), RowName());

// The bank is the item's, so that items of two banks are told apart.
TEST(BankedAddress, TheItemCarriesTheBankAndOtherItemsNone)
{
    const UserDefinedFieldsHandler handler;
    PlcItem em;
    ASSERT_EQ(handler.describeItem(QStringLiteral("ec_100.3"), QString(), Bool, 0, &em), Ok);
    EXPECT_EQ(em.designator, QStringLiteral("E"));
    EXPECT_EQ(em.header, QStringLiteral("E"));
    EXPECT_EQ(em.bank, 0xC);
    EXPECT_EQ(em.word, 100);
    EXPECT_EQ(em.bit, 3);
    PlcItem dm;
    ASSERT_EQ(handler.describeItem(QStringLiteral("DM100"), QString(), Int16, 0, &dm), Ok);
    EXPECT_EQ(dm.bank, PlcItem::noBank);
    // An item's words end in its bank, as in every area.
    EXPECT_EQ(handler.describeItem(QStringLiteral("E2_9999"), QString(), Int32, 0, &em), AddressInvalid);
}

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

// Each area as one text "name designator header", and an area of banks
// its highest bank in hex after them, in table order.
QStringList rowsOf(const UserDefinedFieldsHandler &handler)
{
    EXPECT_EQ(handler.areaDesignators.size(), handler.areaNames.size());
    EXPECT_EQ(handler.areaHeaders.size(), handler.areaNames.size());
    EXPECT_EQ(handler.areaHighestBanks.size(), handler.areaNames.size());
    QStringList rows;
    for (int i = 0; i < handler.areaNames.size(); ++i) {
        const int highestBank = handler.areaHighestBanks.value(i, UserDefinedFieldsHandler::noBank);
        rows.append(handler.areaNames.at(i) + QLatin1Char(' ') + handler.areaDesignators.value(i) + QLatin1Char(' ') +
                    handler.areaHeaders.value(i) +
                    (highestBank == UserDefinedFieldsHandler::noBank ? QString()
                                                                     : QStringLiteral(" %1").arg(highestBank, 0, 16)));
    }
    return rows;
}

// AR is read with RJ and timers with RC; the CIO names read the IR/SR
// area with RR, as real PLCs have no RI. EM alone has banks.
TEST(MemoryAreas, ConstructorRegistersTheTableInOrder)
{
    const UserDefinedFieldsHandler handler;
    const QStringList rows = {"R R R",    "H H H",   "A A J",   "L L L",   "T T C",   "D D D",   "X X X",
                              "S R R",    "# # #",   "$ $ $",   "% % %",   "IR R R",  "CI R R",  "HR H H",
                              "AR A J",   "LR L L",  "TC T C",  "DM D D",  "FX X X",  "SR R R",  "CIO R R",
                              "E E E 18"};
    EXPECT_EQ(rowsOf(handler), rows);
}

// Every name, through its canonical text and back: the canonical text must
// parse to itself, so that a bit's word can be read by its canonical text.
// An area of banks is named with one (bank C here).
TEST(MemoryAreas, CanonicalTextParsesAgainForEveryName)
{
    UserDefinedFieldsHandler handler;
    for (int i = 0; i < handler.areaNames.size(); ++i) {
        const QString name = handler.areaNames.at(i);
        SCOPED_TRACE(name.toStdString());
        const bool banked = handler.areaHighestBanks.at(i) != UserDefinedFieldsHandler::noBank;
        QString text = name.toLower() + (banked ? QStringLiteral("c_42.3") : QStringLiteral("42.3"));
        ASSERT_EQ(handler.checkAddressFormat(&text), 1);
        ASSERT_EQ(text, handler.areaDesignators.at(i) + (banked ? QStringLiteral("0C_0042") : QStringLiteral("0042")));

        const QString canonical = text;
        EXPECT_EQ(handler.checkAddressFormat(&text), 1);
        EXPECT_EQ(text, canonical);
        EXPECT_EQ(handler.address.bitNo, 0);
        ASSERT_GE(handler.areaOfCanonical(canonical), 0);
        EXPECT_EQ(handler.areaHeaders.at(handler.areaOfCanonical(canonical)), handler.areaHeaders.at(i));
    }
}

struct CanonicalCase {
    const char *name;
    const char *text;
    const char *area; // the name of the row found; nullptr: none
};

void PrintTo(const CanonicalCase &c, std::ostream *os)
{
    *os << c.name;
}

// The first row of a designator answers for all its names.
const CanonicalCase canonicalCases[] = {
    {"Dm", "D0100", "D"},
    {"ArFoundByItsDesignator", "A0003", "A"},
    {"CioIsTheRArea", "R0010", "R"},
    {"ThreeDigits", "D100", nullptr},
    {"FiveDigits", "D01000", nullptr},
    {"LetterInWord", "D01X0", nullptr},
    {"NoDesignator", "0100", nullptr},
    {"UnknownDesignator", "Q0100", nullptr},
    {"NameIsNoDesignator", "DM0100", nullptr},
    {"LowerCase", "d0100", nullptr},
    {"Empty", "", nullptr},
    {"EmBank", "E02_0100", "E"},
    {"EmTopBank", "E18_9999", "E"},
    {"EmWithoutBank", "E0100", nullptr},
    {"EmBankOfOneDigit", "E2_0100", nullptr},
    {"EmBankInLowerCase", "E0c_0100", nullptr},
    {"EmBankNotHex", "E0G_0100", nullptr},
    {"BankOfAnAreaWithout", "D02_0100", nullptr},
    {"MarkWithoutBank", "E_0100", nullptr},
};

class AreaOfCanonical : public testing::TestWithParam<CanonicalCase>
{
};

TEST_P(AreaOfCanonical, FindsTheRowOfItsDesignator)
{
    const CanonicalCase &c = GetParam();
    const UserDefinedFieldsHandler handler;
    const int area = handler.areaOfCanonical(QString::fromLatin1(c.text));
    if (!c.area) {
        EXPECT_EQ(area, -1);
        return;
    }
    ASSERT_GE(area, 0);
    EXPECT_EQ(handler.areaNames.at(area), QString::fromLatin1(c.area));
}

INSTANTIATE_TEST_SUITE_P(Table, AreaOfCanonical, testing::ValuesIn(canonicalCases), RowName());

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
    const QStringList rows = rowsOf(handler);

    EXPECT_EQ(handler.addArea(QString::fromLatin1(c.area), QString::fromLatin1(c.designator)), c.result);
    EXPECT_EQ(rowsOf(handler), rows);
}

INSTANTIATE_TEST_SUITE_P(Table, AddAreaRefused, testing::ValuesIn(addAreaCases), RowName());

TEST(AddArea, NewAreaIsStoredInUpperCaseAndUsable)
{
    UserDefinedFieldsHandler handler;
    ASSERT_EQ(handler.addArea(QStringLiteral("epm"), QStringLiteral("e")), Ok);
    EXPECT_EQ(rowsOf(handler).last(), QStringLiteral("EPM E E"));

    QString text = QStringLiteral("Epm12.4");
    EXPECT_EQ(handler.checkAddressFormat(&text), 1);
    EXPECT_EQ(text, QStringLiteral("E0012"));
}

// A further name for a designator the table has reads that area as its
// other names do: an AR alias must not go out as RA, which no PLC knows.
TEST(AddArea, NewNameOfAKnownDesignatorTakesItsHeader)
{
    UserDefinedFieldsHandler handler;
    ASSERT_EQ(handler.addArea(QStringLiteral("ax"), QStringLiteral("a")), Ok);
    ASSERT_EQ(handler.addArea(QStringLiteral("tim"), QStringLiteral("T")), Ok);
    const QStringList rows = rowsOf(handler);
    EXPECT_EQ(rows.mid(rows.size() - 2), QStringList({"AX A J", "TIM T C"}));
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
    {"DesignatorOfTwoLetters", "Q",      "\u00df", "q12.3",           1, "SS0012",     12, 3},
    {"AreaOutsideTheBmp",      "\U0001F600", "Z", "\U0001F6007.2",    1, "Z0007",      7,  2},
    {"FullWidthDigitsNoWord",  nullptr,  nullptr,  "DM\uff11\uff10",    0, "DM\uff11\uff10", -1, 0},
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
    const oracle::patterns::Address parsed = oracle::patterns::checkAddress(QString::fromUtf8(c.text));
    EXPECT_EQ(handler.address.wordNo, parsed.word);
    EXPECT_EQ(handler.address.area, parsed.area);
    if (c.areaName) {
        const QString designator = QString::fromUtf8(c.designator).toUpper();
        EXPECT_EQ(oracle::patterns::form(designator, c.wordNo, c.bitNo), c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WideAddressFormat, testing::ValuesIn(wideAddressCases), RowName());

// Texts that UTF-8 cannot carry: half a surrogate pair makes the whole text
// unreadable, in the address and in a designator, as it does for the patterns.
struct Utf16AddressCase {
    const char *name;
    std::u16string designator; // registered for the area "Q" unless empty
    std::u16string text;
    int result;
    const char *area;
    qint32 wordNo;
};

void PrintTo(const Utf16AddressCase &c, std::ostream *os)
{
    *os << c.name;
}

const Utf16AddressCase utf16AddressCases[] = {
    {"LoneHighAfterWord",     u"",       u"DM5\xD800",      0, "",   -1},
    {"LoneLowBeforeArea",     u"",       u"\xDC00" u"DM5", 0, "",   -1},
    {"LoneInBitPart",         u"",       u"DM5.1\xD800",    0, "",   -1},
    {"SwappedPair",           u"",       u"DM\xDE00\xD83D" u"5", 0, "",   -1},
    {"LoneSurrogateDesignator", u"\xDC00", u"Q12.1",      0, "Q",  12},
    {"FullWidthLetterDesignator", u"\xFF21", u"Q12.1",    1, "Q",  12},
};

class Utf16AddressFormat : public testing::TestWithParam<Utf16AddressCase>
{
};

TEST_P(Utf16AddressFormat, AgreesWithThePatterns)
{
    const Utf16AddressCase &c = GetParam();
    UserDefinedFieldsHandler handler;
    const QString designator = QString::fromStdU16String(c.designator);
    if (!designator.isEmpty()) {
        ASSERT_EQ(handler.addArea(QStringLiteral("Q"), designator), Ok);
    }
    QString text = QString::fromStdU16String(c.text);

    EXPECT_EQ(handler.checkAddressFormat(&text), c.result);
    EXPECT_EQ(handler.address.area, QString::fromLatin1(c.area));
    EXPECT_EQ(handler.address.wordNo, c.wordNo);
    const oracle::patterns::Address parsed = oracle::patterns::checkAddress(QString::fromStdU16String(c.text));
    EXPECT_EQ(handler.address.area, parsed.area);
    EXPECT_EQ(handler.address.wordNo, parsed.word);
    if (!designator.isEmpty()) {
        EXPECT_EQ(oracle::patterns::form(designator, c.wordNo, handler.address.bitNo), c.result);
    } else {
        EXPECT_EQ(oracle::patterns::checkAddress(QString::fromStdU16String(c.text)).form, c.result);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16AddressFormat, testing::ValuesIn(utf16AddressCases),
                         [](const testing::TestParamInfo<Utf16AddressCase> &info) { return info.param.name; });

} // namespace
