#include "addressing/datatypes.h"
#include "addressing/userdefinedfieldshandler.h"
#include "systemerror/systemerror.h"
#include "tests/fuzz/oracle.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

namespace {

struct ValueCase {
    const char *name;
    int dataType;
    const char *value;
    int fits;
};

// Named rows keep test listings and failure output readable.
void PrintTo(const ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

const ValueCase valueCases[] = {
    {"BoolOne", Bool, "1", 1},
    {"BoolZero", Bool, "0", 1},
    {"BoolTwo", Bool, "2", 0},
    {"BoolTwoDigits", Bool, "01", 0},
    {"BoolWord", Bool, "true", 0},
    {"Int16PlusSign", Int16, "+5", 1},
    {"Int16Minimum", Int16, "-32768", 1},
    {"Int16Fraction", Int16, "5.0", 0},
    {"Int16Empty", Int16, "", 0},
    {"Int16LeadingBlank", Int16, " 5", 0},
    {"Int32Negative", Int32, "-5", 1},
    {"Int64NoRangeCheck", Int64, "-99999999999999999999", 1},
    {"UInt16Negative", UInt16, "-1", 0},
    {"UInt16PlusSign", UInt16, "+5", 0},
    {"UInt16NoRangeCheck", UInt16, "70000", 1},
    {"UInt32Negative", UInt32, "-5", 0},
    {"UInt64Digits", UInt64, "18446744073709551616", 1},
    {"Bcd16Digits", Bcd16, "1234", 1},
    {"Bcd16Negative", Bcd16, "-1", 0},
    {"Bcd32HexDigit", Bcd32, "12A", 0},
    {"Bcd64PlusSign", Bcd64, "+5", 0},
    {"RealLeadingPoint", Real, ".5", 1},
    {"RealNegative", Real, "-0.25", 1},
    {"RealInteger", Real, "12", 1},
    {"RealTrailingPoint", Real, "1.", 0},
    {"RealExponent", Real, "1e5", 1},
    {"RealSignedExponent", Real, "-1.5E-3", 1},
    {"RealExponentWithoutDigits", Real, "1e", 0},
    {"RealExponentAlone", Real, "e5", 0},
    {"RealPointInExponent", Real, "1e5.0", 0},
    {"RealExponentAfterPoint", Real, "1.e5", 0},
    {"RealComma", Real, "1,5", 0},
    {"RealEmpty", Real, "", 0},
    {"LongRealPlusSign", LongReal, "+3.5", 1},
    {"WordUpper", Word, "FF", 1},
    {"WordLower", Word, "ff", 1},
    {"WordPrefix", Word, "0xFF", 0},
    {"DoubleWordMixed", DoubleWord, "dEaD", 1},
    {"QuadWordNotHex", QuadWord, "G", 0},
    {"AsciiText", Ascii, "AB", 1},
    {"AsciiEmpty", Ascii, "", 0},
    {"String16Blank", String16, " ", 1},
    {"NotReadText", NotRead, "x", 1},
    {"Code15", 15, "1", 0},
    {"Code16", 16, "1", 0},
    {"CodeNegative", -1, "1", 0},
    {"Code20", 20, "1", 0},
    // "$" also matches before one final line feed.
    {"Int16FinalLineFeed", Int16, "5\n", 1},
    {"BoolFinalLineFeed", Bool, "1\n", 1},
    {"Int16TwoLineFeeds", Int16, "5\n\n", 0},
    {"Int16LeadingLineFeed", Int16, "\n5", 0},
    {"AsciiLineFeedOnly", Ascii, "\n", 1},
    // The corners of the sign and the point.
    {"RealTwoPoints", Real, "1.2.3", 0},
    {"RealSignOnly", Real, "-", 0},
    {"RealPointOnly", Real, ".", 0},
    {"RealSignThenPoint", Real, "+.5", 1},
    {"RealFinalLineFeed", Real, "1.5\n", 1},
    {"Int16SignOnly", Int16, "+", 0},
    {"Int16TwoSigns", Int16, "--5", 0},
    // Characters outside printable ASCII: digits are ASCII digits only.
    {"WordTab", Word, "F\t", 0},
    {"Int16Latin1Digit", Int16, "5\xB2", 0},
    {"AsciiLatin1", Ascii, "\xE9", 1},
    {"AsciiDelete", Ascii, "\x7F", 1},
};

class ValueCheckByType : public testing::TestWithParam<ValueCase>
{
protected:
    UserDefinedFieldsHandler handler;
};

TEST_P(ValueCheckByType, ChecksTheFlagOfTheType)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(handler.checkDataType(QString::fromLatin1(c.value), c.dataType), c.fits);
    EXPECT_EQ(handler.value.text, QString::fromLatin1(c.value));
}

// The pattern of the type's class, from the value patterns.
int patternFits(const QString &text, int dataType)
{
    const oracle::patterns::ValueClasses classes = oracle::patterns::valueClasses(text);
    switch (dataTypeInfo(dataType).check) {
    case ValueCheck::Boolean: return classes.boolean;
    case ValueCheck::Unsigned: return classes.unsignedNumber;
    case ValueCheck::Signed: return classes.signedNumber;
    case ValueCheck::Real: return classes.real;
    case ValueCheck::Hex: return classes.hex;
    case ValueCheck::Text: return classes.text;
    case ValueCheck::Never: break;
    }
    return 0;
}

// The row must be what the value patterns say as well, so that the table
// holds the classifier to the patterns and not to itself.
TEST_P(ValueCheckByType, RowAgreesWithThePatterns)
{
    const ValueCase &c = GetParam();
    EXPECT_EQ(patternFits(QString::fromLatin1(c.value), c.dataType), c.fits);
}

INSTANTIATE_TEST_SUITE_P(Table, ValueCheckByType, testing::ValuesIn(valueCases), RowName());

// Texts that Latin-1 cannot carry, each class against its pattern: half a
// surrogate pair makes the whole text fit no class, not even the text class.
struct Utf16ValueCase {
    const char *name;
    std::u16string text;
    bool fitsText;
};

void PrintTo(const Utf16ValueCase &c, std::ostream *os)
{
    *os << c.name;
}

const Utf16ValueCase utf16ValueCases[] = {
    {"LoneHigh", u"5\xD800", false},
    {"LoneLowFirst", u"\xDC00" u"5", false},
    {"LoneBeforeLineFeed", u"\xD800\n", false},
    {"Pair", u"\xD83D\xDE00", true},
    {"FullWidthDigit", u"\xFF15", true},
    {"ArabicDigitAfterDigit", u"5\x0661", true},
    {"PairThenLineFeed", u"\xD83D\xDE00\n", true},
};

class Utf16ValueCheck : public testing::TestWithParam<Utf16ValueCase>
{
};

TEST_P(Utf16ValueCheck, EveryClassAgreesWithItsPattern)
{
    const Utf16ValueCase &c = GetParam();
    const QString text = QString::fromStdU16String(c.text);
    UserDefinedFieldsHandler::dataValue value;
    value.init(text);
    const oracle::patterns::ValueClasses expected = oracle::patterns::valueClasses(text);
    EXPECT_EQ(value.isText, c.fitsText);
    EXPECT_EQ(expected.text, c.fitsText);
    EXPECT_EQ(value.isBoolean, expected.boolean);
    EXPECT_EQ(value.isUnsigned, expected.unsignedNumber);
    EXPECT_EQ(value.isSigned, expected.signedNumber);
    EXPECT_EQ(value.isReal, expected.real);
    EXPECT_EQ(value.isHex, expected.hex);
    EXPECT_FALSE(value.isBoolean || value.isUnsigned || value.isSigned || value.isReal || value.isHex);
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16ValueCheck, testing::ValuesIn(utf16ValueCases),
                         [](const testing::TestParamInfo<Utf16ValueCase> &info) { return info.param.name; });

TEST(DataValue, FlagsAreIndependentAndOverwritten)
{
    UserDefinedFieldsHandler::dataValue value;
    EXPECT_TRUE(value.text.isEmpty());
    EXPECT_FALSE(value.isBoolean || value.isUnsigned || value.isSigned || value.isReal || value.isHex
                 || value.isText);

    value.init(QStringLiteral("101"));
    EXPECT_FALSE(value.isBoolean);
    EXPECT_TRUE(value.isUnsigned);
    EXPECT_TRUE(value.isSigned);
    EXPECT_TRUE(value.isReal);
    EXPECT_TRUE(value.isHex);
    EXPECT_TRUE(value.isText);

    value.init(QStringLiteral("-1.5"));
    EXPECT_EQ(value.text, QStringLiteral("-1.5"));
    EXPECT_FALSE(value.isBoolean);
    EXPECT_FALSE(value.isUnsigned);
    EXPECT_FALSE(value.isSigned);
    EXPECT_TRUE(value.isReal);
    EXPECT_FALSE(value.isHex);
    EXPECT_TRUE(value.isText);

    value.init(QString());
    EXPECT_FALSE(value.isReal || value.isText);
}

// Every read classifies the empty text, so it has a way of its own through
// the check; it must still overwrite all that the text before it set.
TEST(DataValue, EmptyTextClearsEveryFlagTheTextBeforeSet)
{
    UserDefinedFieldsHandler::dataValue value;
    value.init(QStringLiteral("1"));
    ASSERT_TRUE(value.isBoolean && value.isUnsigned && value.isSigned && value.isReal && value.isHex
                && value.isText);

    value.init(QString(""));
    EXPECT_TRUE(value.text.isEmpty());
    EXPECT_FALSE(value.isBoolean);
    EXPECT_FALSE(value.isUnsigned);
    EXPECT_FALSE(value.isSigned);
    EXPECT_FALSE(value.isReal);
    EXPECT_FALSE(value.isHex);
    EXPECT_FALSE(value.isText);
}

struct ValidateCase {
    const char *name;
    const char *address;
    const char *value;
    int dataType;
    int expected;
    int result;
    const char *addressAfter;
};

void PrintTo(const ValidateCase &c, std::ostream *os)
{
    *os << c.name;
}

const ValidateCase validateCases[] = {
    {"ReadValid", "DM100", "", Int16, 0, Ok, "D0100"},
    {"ReadTextType", "hr5", "", Ascii, 0, Ok, "H0005"},
    {"ReadCode15", "DM100", "", 15, 0, Ok, "D0100"},
    {"ReadBadAddress", "I0010", "", Int16, 0, AddressInvalid, "I0010"},
    {"WriteValid", "dm100", "-7", Int16, 1, Ok, "D0100"},
    {"WriteWordFormAddress", "DM100.16", "5", Int16, 1, Ok, "D0100"},
    {"WriteCode15", "DM100", "1", 15, 1, DataInvalid, "D0100"},
    {"WriteCode16", "DM100", "1", 16, 1, DataInvalid, "D0100"},
    {"BadValueAddressStillRewritten", "dm100", "x", Int16, 1, DataInvalid, "D0100"},
    {"BadAddressGoodValue", "XY12", "7", Int16, 1, AddressInvalid, "XY12"},
    {"BothBadReportsData", "XY12", "x", Int16, 1, DataInvalid, "XY12"},
    {"FittingValueWhenNoneExpected", "DM100", "5", Int16, 0, DataInvalid, "D0100"},
    {"WriteBit", "hr5.3", "1", Bool, 1, Ok, "H0005"},
    {"WriteBitBadValue", "hr5.3", "2", Bool, 1, DataInvalid, "H0005"},
    // The item's words, not only its first, lie in 0 to 9999.
    {"ReadLastWordsOfTheArea", "DM9998", "", Int32, 0, Ok, "D9998"},
    {"ReadPastTheLastWord", "DM9999", "", Int32, 0, AddressInvalid, "D9999"},
    {"WriteAsciiPastTheLastWord", "DM9999", "ABC", Ascii, 1, AddressInvalid, "D9999"},
    {"WriteBitOfTheLastWord", "DM9999.15", "1", Bool, 1, Ok, "D9999"},
};

class ValidateAddressAndData : public testing::TestWithParam<ValidateCase>
{
protected:
    UserDefinedFieldsHandler handler;
};

TEST_P(ValidateAddressAndData, ValueJudgedFirstAddressAlwaysRewritten)
{
    const ValidateCase &c = GetParam();
    QString address = QString::fromLatin1(c.address);
    EXPECT_EQ(handler.validateAddressAndData(&address, QString::fromLatin1(c.value), c.dataType, c.expected),
              c.result);
    EXPECT_EQ(address, QString::fromLatin1(c.addressAfter));
}

INSTANTIATE_TEST_SUITE_P(Table, ValidateAddressAndData, testing::ValuesIn(validateCases), RowName());

TEST(ValidateAddressAndDataRecord, BitNumberOfTheAddressIsKept)
{
    UserDefinedFieldsHandler handler;
    QString address = QStringLiteral("CIO10.15");
    ASSERT_EQ(handler.validateAddressAndData(&address, QStringLiteral("1"), Bool, 1), Ok);
    EXPECT_EQ(address, QStringLiteral("R0010"));
    EXPECT_EQ(handler.address.bitNo, 15);
}

} // namespace
