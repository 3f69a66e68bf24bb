#include "addressing/dataformater.h"
#include "addressing/datatypes.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

namespace {

struct FormatCase {
    const char *name;
    int dataType;
    const char *data;
    const char *expected;
};

// Named rows keep test listings and failure output readable.
void PrintTo(const FormatCase &c, std::ostream *os)
{
    *os << c.name;
}

// Float vectors were taken from Python's struct packing and "%g".
const FormatCase formatCases[] = {
    {"Int16MinusOne", Int16, "FFFF", "-1"},
    {"Int16Minimum", Int16, "8000", "-32768"},
    {"Int16Maximum", Int16, "7FFF", "32767"},
    {"Int16Zero", Int16, "0000", "0"},
    {"Int32MinusTwo", Int32, "FFFFFFFE", "-2"},
    {"Int32TwoWords", Int32, "0001E240", "123456"},
    {"Int32Minimum", Int32, "80000000", "-2147483648"},
    {"Int64MinusOne", Int64, "FFFFFFFFFFFFFFFF", "-1"},
    {"Int64Minimum", Int64, "8000000000000000", "-9223372036854775808"},
    {"Int64Small", Int64, "0000000000000064", "100"},
    {"UInt16Maximum", UInt16, "FFFF", "65535"},
    {"UInt16LowByte", UInt16, "00FF", "255"},
    {"UInt16HighBit", UInt16, "8000", "32768"},
    {"WordIsDecimal", Word, "8000", "32768"},
    {"WordLowerCaseHex", Word, "00ff", "255"},
    {"UInt32TwoWords", UInt32, "0001E240", "123456"},
    {"UInt32Maximum", UInt32, "FFFFFFFF", "4294967295"},
    {"DoubleWordIsDecimal", DoubleWord, "FFFFFFFF", "4294967295"},
    {"UInt64Maximum", UInt64, "FFFFFFFFFFFFFFFF", "18446744073709551615"},
    {"QuadWordIsDecimal", QuadWord, "0000000100000000", "4294967296"},
    {"RealOne", Real, "3F800000", "1"},
    {"RealPi", Real, "C0490FDB", "-3.1415927"},
    {"RealFixed", Real, "42F6E979", "123.456"},
    {"RealEightDigits", Real, "4B3C614E", "12345678"},
    {"RealTenth", Real, "3DCCCCCD", "0.1"},
    {"RealSmallestFixed", Real, "38D1B717", "0.0001"},
    {"RealSmallExponent", Real, "3727C5AC", "1e-05"},
    {"RealLargestFixed", Real, "47C35000", "100000"},
    {"RealHalfBelowAMillion", Real, "497423F8", "999999.5"},
    {"RealSevenDigits", Real, "4996B438", "1234567"},
    {"RealLargestInteger24Bits", Real, "4B7FFFFF", "16777215"},
    {"RealLargest", Real, "7F7FFFFF", "3.4028235e+38"},
    {"RealNegativeZero", Real, "80000000", "-0"},
    {"RealOnePointOne", Real, "3F8CCCCD", "1.1"},
    {"RealInfinity", Real, "7F800000", "inf"},
    {"LongRealPi", LongReal, "400921FB54442D18", "3.141592653589793"},
    {"LongRealTwoTo53", LongReal, "4340000000000000", "9007199254740992"},
    {"LongRealNegativeZero", LongReal, "8000000000000000", "-0"},
    {"LongRealTenth", LongReal, "3FB999999999999A", "0.1"},
    {"LongRealInteger", LongReal, "C08F400000000000", "-1000"},
    {"LongRealThreeDigitExponent", LongReal, "54B249AD2594C37D", "1e+100"},
    {"LongRealNegativeExponent", LongReal, "BE90C6F7A0B5ED8D", "-2.5e-07"},
    {"Bcd16Unchanged", Bcd16, "0123", "0123"},
    {"Bcd32Unchanged", Bcd32, "00001234", "00001234"},
    {"Bcd64NonBcdDigits", Bcd64, "00000000000012AB", "00000000000012AB"},
    {"AsciiSwapped", Ascii, "4142", "BA"},
    {"AsciiHighZero", Ascii, "0041", "A"},
    {"AsciiLowZeroEnds", Ascii, "4100", ""},
    {"AsciiBothZero", Ascii, "0000", ""},
    {"AsciiFirstWordOnly", Ascii, "41424344", "BA"},
    {"AsciiLatin1AsUtf8", Ascii, "E941", "A\xC3\xA9"},
    {"String16Five", String16, "0005", "0000000000000101"},
    {"String16AllSet", String16, "FFFF", "1111111111111111"},
    {"String16Longer", String16, "10000", "10000000000000000"},
    {"String16SignedMaximum", String16, "7FFFFFFFFFFFFFFF",
     "111111111111111111111111111111111111111111111111111111111111111"},
    {"BoolUnchanged", Bool, "0008", "0008"},
    {"Code15Unchanged", 15, "ABCD", "ABCD"},
    {"Code16Unchanged", 16, "ABCD", "ABCD"},
    {"NotReadUnchanged", NotRead, "1234", "1234"},
    {"Code20Unchanged", 20, "1234", "1234"},
    {"NegativeCodeUnchanged", -1, "1234", "1234"},
    // Data that is no number of the type's width renders as 0 would.
    {"Int16Empty", Int16, "", "0"},
    {"Int16NotHex", Int16, "ZZZZ", "0"},
    {"Int16HexPrefix", Int16, "0x12", "0"},
    {"Int16LeadingBlank", Int16, " 123", "0"},
    {"Int16BeyondWidth", Int16, "10000", "0"},
    {"Int16LongButFits", Int16, "00001", "1"},
    {"UInt32BeyondWidth", UInt32, "100000000", "0"},
    {"Int64BeyondWidth", Int64, "10000000000000000", "0"},
    {"RealEmpty", Real, "", "0"},
    {"LongRealNotHex", LongReal, "XYZ", "0"},
    {"String16Empty", String16, "", "0000000000000000"},
    {"String16NotHex", String16, "ZZ", "0000000000000000"},
    {"String16BeyondSigned64", String16, "FFFFFFFFFFFFFFFF", "0000000000000000"},
    {"AsciiEmpty", Ascii, "", ""},
    {"AsciiOneDigit", Ascii, "4", ""},
    {"AsciiOnePair", Ascii, "41", ""},
    {"AsciiThreeDigits", Ascii, "414", ""},
    {"AsciiFirstPairNotHex", Ascii, "ZZ41", "A"},
    {"AsciiSecondPairNotHex", Ascii, "41ZZ", ""},
};

class Format : public testing::TestWithParam<FormatCase>
{
protected:
    DataFormater formatter;
};

TEST_P(Format, RendersDataWords)
{
    const FormatCase &c = GetParam();
    QByteArray data(c.data);
    formatter.format(&data, c.dataType);
    EXPECT_EQ(data, QByteArray(c.expected));
}

// The text the cycles store takes a shorter way for the integer types; it
// must say what the bytes say.
TEST_P(Format, ValueTextIsTheRenderingAsText)
{
    const FormatCase &c = GetParam();
    EXPECT_EQ(formatter.valueText(QByteArray(c.data), c.dataType), QString::fromUtf8(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, Format, testing::ValuesIn(formatCases), RowName());

// The data handed over may be a window into a larger answer buffer; the
// digits after its end belong to someone else and must not be read.
TEST(FormatBounds, ReadsNothingPastTheEndOfTheData)
{
    static const char answer[] = "41424344";
    const struct {
        int dataType;
        int size;
        const char *expected;
    } rows[] = {
        {Ascii, 0, ""},
        {Ascii, 2, ""},
        {Ascii, 3, ""},
        {Ascii, 4, "BA"},
        {Int16, 2, "65"},
        {UInt32, 4, "16706"},
        {String16, 2, "0000000001000001"},
    };
    const DataFormater formatter;
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "type " << row.dataType << ", " << row.size << " digits");
        QByteArray data = QByteArray::fromRawData(answer, row.size);
        formatter.format(&data, row.dataType);
        EXPECT_EQ(data, QByteArray(row.expected));
    }
}

struct BitCase {
    const char *name;
    const char *data;
    int bitNo;
    const char *expected;
};

void PrintTo(const BitCase &c, std::ostream *os)
{
    *os << c.name;
}

const BitCase bitCases[] = {
    {"Bit3Set", "0008", 3, "1"},
    {"Bit2Clear", "0008", 2, "0"},
    {"Bit0Set", "0001", 0, "1"},
    {"Bit0Clear", "FFFE", 0, "0"},
    {"Bit15Set", "8000", 15, "1"},
    {"Bit16", "FFFF", 16, "0"},
    {"NegativeBit", "FFFF", -1, "0"},
    {"LowerCaseHex", "00ff", 7, "1"},
    {"LongButFits", "00000001", 0, "1"},
    {"BeyondWidth", "10001", 0, "0"},
    {"Empty", "", 0, "0"},
    {"NotHex", "ZZZZ", 0, "0"},
};

class FormatBit : public testing::TestWithParam<BitCase>
{
protected:
    DataFormater formatter;
};

TEST_P(FormatBit, StateOfOneBit)
{
    const BitCase &c = GetParam();
    QByteArray data(c.data);
    formatter.formatBit(&data, c.bitNo);
    EXPECT_EQ(data, QByteArray(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Table, FormatBit, testing::ValuesIn(bitCases), RowName());

struct TypeCase {
    int code;
    const char *label;
    const char *displayText;
    int words;
};

void PrintTo(const TypeCase &c, std::ostream *os)
{
    *os << "code " << c.code;
}

const TypeCase typeCases[] = {
    {-1, nullptr, "Unknown Data Type", 0},
    {0, "Bool", "Bit", 1},
    {1, "Int16", "Signed 16 bits Integer", 1},
    {2, "Int32", "Signed 32 bits Integer", 2},
    {3, "Int64", "Signed 64 bits Integer", 4},
    {4, nullptr, "Unsigned 16 bits Integer", 1},
    {5, nullptr, "Unsigned 32 bits Integer", 2},
    {6, nullptr, "Unsigned 64 bits Integer", 4},
    {7, "BCD 16", "Unsigned 16 bits BCD", 1},
    {8, "BCD 32", "Unsigned 32 bits BCD", 2},
    {9, "BCD 64", "Unsigned 64 bits BCD", 4},
    {10, "Real", "Signed floating point real number", 2},
    {11, "Long Real", "Signed double precision floating point real number", 4},
    {12, "Word", "Hexadecimal 16 bits - word", 1},
    {13, "Double word", "Hexadecimal 32 bits - double word", 2},
    {14, "Quad word", "Hexadecimal 64 bits - quad word", 4},
    {15, nullptr, "Unknown Data Type", 0},
    {16, nullptr, "Unknown Data Type", 0},
    {17, "Ascii", "Ascii ", 1},
    {18, nullptr, "16 bit string representation", 1},
    {19, nullptr, "Unknown Data Type", 1},
    {20, nullptr, "Unknown Data Type", 0},
};

class DataTypeTable : public testing::TestWithParam<TypeCase>
{
};

TEST_P(DataTypeTable, DisplayTextLabelAndWords)
{
    const TypeCase &c = GetParam();
    const DataFormater formatter;
    EXPECT_EQ(formatter.dataTypesToString(DataTypes(c.code)), QString::fromLatin1(c.displayText));
    EXPECT_STREQ(dataTypeInfo(c.code).label, c.label);
    EXPECT_EQ(dataTypeInfo(c.code).words, c.words);
}

INSTANTIATE_TEST_SUITE_P(Table, DataTypeTable, testing::ValuesIn(typeCases),
                         [](const testing::TestParamInfo<TypeCase> &info) {
                             return info.param.code < 0 ? std::string("CodeMinus1")
                                                        : "Code" + std::to_string(info.param.code);
                         });

} // namespace
