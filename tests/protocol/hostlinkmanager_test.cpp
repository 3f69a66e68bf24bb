#include "protocol/hostlinkmanager.h"
#include "systemerror/systemerror.h"
#include "tests/protocol/testsupport.h"

namespace protocol_test {

// '@00WD0100' in front, FCS and terminator behind.
const int writePrefixLength = 9;
const int writeSuffixLength = 4;

QByteArray wireData(const QByteArray &frame)
{
    return frame.mid(writePrefixLength, frame.size() - writePrefixLength - writeSuffixLength);
}

// --- reads refused before anything is sent -------------------------------

struct ReadRefusalRow {
    const char *name;
    int unit;
    const char *address;
    int dataType;
    int result;
};

class ReadRefusals : public testing::TestWithParam<ReadRefusalRow> {};

TEST_P(ReadRefusals, GiveTheirCode)
{
    const ReadRefusalRow &row = GetParam();
    HostlinkManager manager;
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(row.unit, QString::fromLatin1(row.address), &command, row.dataType), row.result);
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, ReadRefusals, testing::Values(
    ReadRefusalRow{"Code15HasNoSize", 0, "DM100", 15, DataInvalid},
    ReadRefusalRow{"Code16HasNoSize", 0, "DM100", 16, DataInvalid},
    ReadRefusalRow{"NegativeCodeHasNoSize", 0, "DM100", -1, DataInvalid},
    ReadRefusalRow{"Code20HasNoSize", 0, "DM100", 20, DataInvalid},
    ReadRefusalRow{"NoSizeBeforeABadAddress", 0, "QQ1", 15, DataInvalid},
    ReadRefusalRow{"BoolBitAbove15", 0, "DM100.16", Bool, AddressInvalid},
    ReadRefusalRow{"BoolBitFarAbove15", 0, "DM100.65536", Bool, AddressInvalid},
    ReadRefusalRow{"BoolBit15", 0, "DM100.15", Bool, Ok},
    ReadRefusalRow{"BoolOfTheLastWord", 0, "DM9999.15", Bool, Ok},
    ReadRefusalRow{"WordItemIgnoresItsBit", 0, "DM100.16", Int16, Ok},
    ReadRefusalRow{"LettersAfterTheWord", 0, "DM1X2", Int16, AddressInvalid},
    ReadRefusalRow{"WordBeforeTheArea", 0, "100DM", Int16, AddressInvalid},
    ReadRefusalRow{"AreaWithoutWord", 0, "DM", Int16, AddressInvalid},
    ReadRefusalRow{"UnitNotNamed", -1, "DM100", Int16, AddressInvalid}
), RowName());

// --- read commands -------------------------------------------------------

struct ReadRow {
    const char *name;
    int unit;
    const char *address;
    int dataType;
    const char *frame; // with FCS, without terminator
};

class ReadCommands : public testing::TestWithParam<ReadRow> {};

TEST_P(ReadCommands, HeaderWordAndCountPerAreaAndType)
{
    const ReadRow &row = GetParam();
    HostlinkManager manager;
    QByteArray command("stale frame");

    EXPECT_EQ(manager.mkReadCmd(row.unit, QString::fromLatin1(row.address), &command, row.dataType), Ok);
    EXPECT_EQ(command, framed(row.frame));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, ReadCommands, testing::Values(
    ReadRow{"Int16", 0, "DM100", 1, "@00RD0100000156"},
    ReadRow{"Int32", 0, "DM100", 2, "@00RD0100000255"},
    ReadRow{"LongReal", 0, "DM100", 11, "@00RD0100000453"},
    ReadRow{"Ascii", 0, "DM100", 17, "@00RD0100000156"},
    ReadRow{"BoolBitAddress", 0, "DM100.3", 0, "@00RD0100000156"},
    ReadRow{"NotRead", 0, "DM100", 19, "@00RD0100000156"},
    ReadRow{"AreaR", 0, "R5", 1, "@00RR0005000144"},
    ReadRow{"AreaS", 0, "S5", 1, "@00RR0005000144"},
    ReadRow{"AreaIR", 0, "IR5", 1, "@00RR0005000144"},
    ReadRow{"AreaSR", 0, "SR5", 1, "@00RR0005000144"},
    ReadRow{"AreaH", 0, "H10", 1, "@00RH001000015A"},
    ReadRow{"AreaHR", 0, "HR10", 1, "@00RH001000015A"},
    ReadRow{"AreaAReadByRJ", 0, "A5", 1, "@00RJ000500015C"},
    ReadRow{"AreaARReadByRJ", 0, "AR5", 1, "@00RJ000500015C"},
    ReadRow{"AreaL", 0, "L5", 1, "@00RL000500015A"},
    ReadRow{"AreaLR", 0, "LR5", 1, "@00RL000500015A"},
    ReadRow{"AreaTReadByRC", 0, "T5", 1, "@00RC0005000155"},
    ReadRow{"AreaTCReadByRC", 0, "TC5", 1, "@00RC0005000155"},
    ReadRow{"AreaD", 0, "D5", 1, "@00RD0005000152"},
    ReadRow{"AreaX", 0, "X5", 1, "@00RX000500014E"},
    ReadRow{"AreaFX", 0, "FX5", 1, "@00RX000500014E"},
    ReadRow{"AreaHash", 0, "#5", 1, "@00R#0005000135"},
    ReadRow{"AreaDollar", 0, "$5", 1, "@00R$0005000132"},
    ReadRow{"AreaPercent", 0, "%5", 1, "@00R%0005000133"},
    ReadRow{"AreaCIReadByRR", 0, "CI5", 1, "@00RR0005000144"},
    ReadRow{"AreaCIOReadByRR", 0, "CIO5", 1, "@00RR0005000144"},
    ReadRow{"LowerCaseWithBit", 0, "hr10.3", 1, "@00RH001000015A"},
    ReadRow{"LastWord", 0, "DM9999", 1, "@00RD9999000157"},
    ReadRow{"FirstWord", 0, "DM0", 1, "@00RD0000000157"},
    ReadRow{"Unit5", 5, "DM100", 1, "@05RD0100000153"},
    ReadRow{"Unit31", 31, "HR10", 1, "@31RH0010000158"},
    ReadRow{"Unit99", 99, "DM100", 1, "@99RD0100000156"},
    // EM: the bank in two hex digits before the first word.
    ReadRow{"EmBankOfOneDigit", 0, "E2_100", 1, "@00RE020100000155"},
    ReadRow{"EmLetterBankAtTheLastWord", 0, "EC_9999", 1, "@00RE0C9999000125"},
    ReadRow{"EmLowerCaseFourWords", 0, "e0c_100", 3, "@00RE0C0100000421"},
    ReadRow{"EmBit", 0, "E2_100.05", 0, "@00RE020100000155"}), RowName());

struct RefusedRow {
    const char *name;
    int unit;
    const char *address;
};

class RefusedReads : public testing::TestWithParam<RefusedRow> {};

TEST_P(RefusedReads, AddressInvalid)
{
    HostlinkManager manager;
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(GetParam().unit, QString::fromLatin1(GetParam().address), &command, Int16),
              AddressInvalid);
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, RefusedReads, testing::Values(
    RefusedRow{"UnknownArea", 0, "QQ100"},
    RefusedRow{"DesignatorIIsNoAreaName", 0, "I0010"},
    RefusedRow{"WordAbove9999", 0, "DM10000"},
    RefusedRow{"Empty", 0, ""},
    RefusedRow{"UnitBelowZero", -1, "DM100"},
    RefusedRow{"UnitAbove99", 100, "DM100"},
    RefusedRow{"EmWithoutBank", 0, "E100"},
    RefusedRow{"EmBankAbove18", 0, "E19_100"}), RowName());

// --- the last words of an area ------------------------------------------

// Every word an item's command names must lie in 0 to 9999, whichever way
// the item goes out: a word past the end is no address of the area.
struct AreaEndRow {
    const char *name;
    const char *address;
    int dataType;
    QString value; // to write
    int readResult;  // mkReadCmd and describeRead alike
    int writeResult; // mkWriteCmd and describeWrite alike
};

class AreaEnd : public testing::TestWithParam<AreaEndRow> {};

TEST_P(AreaEnd, NoCommandReachesPastTheLastWord)
{
    const AreaEndRow &row = GetParam();
    const QString address = QString::fromLatin1(row.address);
    HostlinkManager manager;
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(0, address, &command, row.dataType), row.readResult);
    PlcItem read;
    EXPECT_EQ(manager.describeRead(0, address, row.dataType, &read), row.readResult);
    if (row.readResult != Ok) {
        EXPECT_EQ(read.words, 0);
    }
    QByteArray data = row.value.toUtf8();
    EXPECT_EQ(manager.mkWriteCmd(0, address, &data, row.dataType), row.writeResult);
    PlcItem written;
    EXPECT_EQ(manager.describeWrite(0, address, row.value, row.dataType, &written), row.writeResult);
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, AreaEnd, testing::Values(
    AreaEndRow{"Int16AtTheLastWord", "DM9999", Int16, "5", Ok, Ok},
    AreaEndRow{"Int32AtTheLastWord", "DM9999", Int32, "5", AddressInvalid, AddressInvalid},
    AreaEndRow{"Int32EndingAtTheLastWord", "DM9998", Int32, "5", Ok, Ok},
    AreaEndRow{"Int64TwoWordsPast", "DM9998", Int64, "5", AddressInvalid, AddressInvalid},
    AreaEndRow{"Int64OneWordPast", "DM9997", Int64, "5", AddressInvalid, AddressInvalid},
    AreaEndRow{"Int64EndingAtTheLastWord", "DM9996", Int64, "5", Ok, Ok},
    AreaEndRow{"LongRealOneWordPast", "DM9997", LongReal, "1.5", AddressInvalid, AddressInvalid},
    AreaEndRow{"RealInAnotherArea", "HR9999", Real, "1.5", AddressInvalid, AddressInvalid},
    AreaEndRow{"UInt32Canonical", "D9999", UInt32, "5", AddressInvalid, AddressInvalid},
    AreaEndRow{"QuadWordReadByItsOwnHeader", "ar9998", QuadWord, "5", AddressInvalid, AddressInvalid},
    AreaEndRow{"Bcd32WithAWordFormBit", "TC9999.16", Bcd32, "12", AddressInvalid, AddressInvalid},
    AreaEndRow{"Bcd64WithLeadingZeros", "DM09997", Bcd64, "12", AddressInvalid, AddressInvalid},
    AreaEndRow{"String16AtTheLastWord", "DM9999", String16, "1", Ok, Ok},
    AreaEndRow{"EmInt32PastTheLastWordOfItsBank", "E2_9999", Int32, "5", AddressInvalid, AddressInvalid},
    // An Ascii item is read as one word, but written as one word for every
    // two characters.
    AreaEndRow{"AsciiTwoCharactersAtTheLastWord", "DM9999", Ascii, "AB", Ok, Ok},
    AreaEndRow{"AsciiThreeCharactersAtTheLastWord", "DM9999", Ascii, "ABC", Ok, AddressInvalid},
    AreaEndRow{"AsciiThreeCharactersEndingAtTheLastWord", "DM9998", Ascii, "ABC", Ok, Ok},
    AreaEndRow{"AsciiOutsideLatin1PastTheEnd", "DM9999", Ascii, QString::fromUtf8("A\xe2\x82\xac" "B"), Ok,
               DataInvalid},
    AreaEndRow{"BadValueJudgedBeforeTheEnd", "DM9999", Int32, "x", AddressInvalid, DataInvalid}), RowName());

TEST(HostlinkManager, ComposeCmdPutsWordCountInDataBufferForReadsOnly)
{
    HostlinkManager manager;
    QByteArray data("junk");
    const QByteArray read = manager.composeCmd(0, QStringLiteral("D0100"), 2, &data, 0);
    EXPECT_EQ(data, QByteArray("2"));
    EXPECT_EQ(read, framed("@00RD0100000255"));
    EXPECT_EQ(manager.commandBuffer, read);

    data = "56781234";
    EXPECT_EQ(manager.composeCmd(0, QStringLiteral("D0100"), 7, &data, 1), framed("@00WD010012345678" "5A"));
}

TEST(HostlinkManager, ComposeCmdWritesAnyWordCountInDecimal)
{
    HostlinkManager manager;
    QByteArray data;
    EXPECT_EQ(manager.composeCmd(0, QStringLiteral("D0100"), 12, &data, 0), framed("@00RD0100001254"));
    EXPECT_EQ(data, QByteArray("12"));
    EXPECT_EQ(manager.composeCmd(0, QStringLiteral("D0100"), -3, &data, 0), framed("@00RD0100-003" "49"));
    EXPECT_EQ(data, QByteArray("-3"));
}

TEST(HostlinkManager, AddedAreaIsUsable)
{
    HostlinkManager manager;
    manager.addAddress(QStringLiteral("ZZ"), QStringLiteral("D"));
    manager.addAddress(QStringLiteral("TIM"), QStringLiteral("T"));
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(0, QStringLiteral("ZZ5"), &command, Int16), Ok);
    EXPECT_EQ(command, framed("@00RD0005000152"));
    EXPECT_EQ(manager.mkReadCmd(0, QStringLiteral("TIM5"), &command, Int16), Ok);
    EXPECT_EQ(command, framed("@00RC0005000155"));
}

// --- write commands ------------------------------------------------------

struct EncodingRow {
    const char *name;
    int dataType;
    QString value;
    const char *wire; // data field as sent: word at the beginning address first
};

class ValueEncodings : public testing::TestWithParam<EncodingRow> {};

TEST_P(ValueEncodings, DataWordsAsSent)
{
    const EncodingRow &row = GetParam();
    HostlinkManager manager;
    QByteArray data = row.value.toUtf8();

    ASSERT_EQ(manager.mkWriteCmd(0, QStringLiteral("DM100"), &data, row.dataType), Ok);
    EXPECT_TRUE(data.startsWith("@00WD0100")) << data.constData();
    EXPECT_EQ(wireData(data), QByteArray(row.wire));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, ValueEncodings, testing::Values(
    EncodingRow{"Int16Minus1", Int16, "-1", "FFFF"},
    EncodingRow{"RealRoundsDownToTheLargest", Real, "340282350000000000000000000000000000000", "FFFF7F7F"},
    EncodingRow{"RealLargestWithExponent", Real, "3.4028235e38", "FFFF7F7F"},
    EncodingRow{"RealAsShown", Real, "1e-06", "37BD3586"},
    EncodingRow{"RealNegativeZero", Real, "-0", "00008000"},
    EncodingRow{"LongRealLargest", LongReal, "1.7976931348623158e308", "FFFFFFFFFFFF7FEF"},
    EncodingRow{"Int16Max", Int16, "32767", "7FFF"},
    EncodingRow{"Int16Min", Int16, "-32768", "8000"},
    EncodingRow{"Int16PlusSign", Int16, "+5", "0005"},
    EncodingRow{"Int16MinusZeroIsZero", Int16, "-0", "0000"},
    EncodingRow{"Int16MinWithLeadingZeros", Int16, "-00032768", "8000"},
    // The value check lets one final line feed through; so does the conversion.
    EncodingRow{"Int16FinalLineFeed", Int16, "-5\n", "FFFB"},
    EncodingRow{"Bcd32FinalLineFeed", Bcd32, "12345678\n", "56781234"},
    EncodingRow{"UInt64LeadingZerosBeyondItsDigits", UInt64, "000018446744073709551615", "FFFFFFFFFFFFFFFF"},
    EncodingRow{"Int32NineDigitsNegative", Int32, "-999999999", "3601C465"},
    EncodingRow{"Int32TenDigits", Int32, "1000000000", "CA003B9A"},
    EncodingRow{"Int64NineDigitsNegative", Int64, "-123456789", "32EBF8A4FFFFFFFF"},
    EncodingRow{"UInt16Max", UInt16, "65535", "FFFF"},
    EncodingRow{"UInt16LeadingZeros", UInt16, "000", "0000"},
    EncodingRow{"WordIsDecimal", Word, "10", "000A"},
    EncodingRow{"Int32LowWordFirst", Int32, "305419896", "56781234"},
    EncodingRow{"Int32Minus2", Int32, "-2", "FFFEFFFF"},
    EncodingRow{"UInt32Max", UInt32, "4294967295", "FFFFFFFF"},
    EncodingRow{"DoubleWordHighWordSecond", DoubleWord, "65536", "00000001"},
    EncodingRow{"Int64Minus1", Int64, "-1", "FFFFFFFFFFFFFFFF"},
    EncodingRow{"UInt64Max", UInt64, "18446744073709551615", "FFFFFFFFFFFFFFFF"},
    EncodingRow{"QuadWordOne", QuadWord, "1", "0001000000000000"},
    EncodingRow{"Bcd16", Bcd16, "0042", "0042"},
    EncodingRow{"Bcd16ShortText", Bcd16, "42", "0042"},
    EncodingRow{"Bcd32", Bcd32, "12345678", "56781234"},
    EncodingRow{"Bcd64", Bcd64, "1234567890123456", "3456901256781234"},
    EncodingRow{"RealMinusOneAndHalf", Real, "-1.5", "0000BFC0"},
    EncodingRow{"RealOne", Real, "1", "00003F80"},
    EncodingRow{"RealNoLeadingDigit", Real, ".5", "00003F00"},
    EncodingRow{"RealZeroIsWritten", Real, "0.0", "00000000"},
    EncodingRow{"RealMinusZeroKeepsSign", Real, "-0.0", "00008000"},
    EncodingRow{"LongRealOne", LongReal, "1", "0000000000003FF0"},
    EncodingRow{"LongRealMinus1000", LongReal, "-1000", "000000004000C08F"},
    EncodingRow{"AsciiTwo", Ascii, "AB", "4241"},
    EncodingRow{"AsciiOddLastInLowByte", Ascii, "ABC", "42410043"},
    EncodingRow{"AsciiOne", Ascii, "J", "004A"},
    EncodingRow{"AsciiControlCharacterTwoDigits", Ascii, "\tA", "4109"},
    EncodingRow{"AsciiControlCharacterDoesNotShift", Ascii, QString::fromLatin1("A\x01" "B"), "01410042"},
    EncodingRow{"AsciiLatin1", Ascii, QString(QChar(0xE9)), "00E9"},
    EncodingRow{"String16", String16, "1010", "000A"},
    EncodingRow{"String16AllOnes", String16, "1111111111111111", "FFFF"},
    EncodingRow{"String16LeadingZerosDoNotCount", String16, "00000000000000001", "0001"}), RowName());

TEST(HostlinkManager, WriteFrameWhole)
{
    HostlinkManager manager;
    QByteArray data("305419896");
    EXPECT_EQ(manager.mkWriteCmd(0, QStringLiteral("DM100"), &data, Int32), Ok);
    EXPECT_EQ(data, framed("@00WD010056781234" "5A"));
}

struct RefusedWriteRow {
    const char *name;
    int unit;
    const char *address;
    int dataType;
    QString value;
    int result;
};

class RefusedWrites : public testing::TestWithParam<RefusedWriteRow> {};

TEST_P(RefusedWrites, NeverOfferedForSending)
{
    const RefusedWriteRow &row = GetParam();
    HostlinkManager manager;
    QByteArray data = row.value.toUtf8();
    EXPECT_EQ(manager.mkWriteCmd(row.unit, QString::fromLatin1(row.address), &data, row.dataType), row.result);
    // The typed item a write call goes by is refused alike.
    PlcItem typed;
    EXPECT_EQ(manager.describeWrite(row.unit, QString::fromLatin1(row.address), row.value, row.dataType, &typed),
              row.result);
}

// A value that passed its pattern but that the type cannot hold would
// otherwise go out as 0.
INSTANTIATE_TEST_SUITE_P(TypeSizeExceeded, RefusedWrites, testing::Values(
    RefusedWriteRow{"Int16Above", 0, "DM100", Int16, "32768", TypeSizeExceeded},
    RefusedWriteRow{"Int16Below", 0, "DM100", Int16, "-32769", TypeSizeExceeded},
    RefusedWriteRow{"Int16AboveWithLeadingZeros", 0, "DM100", Int16, "000032768", TypeSizeExceeded},
    RefusedWriteRow{"Int32Above", 0, "DM100", Int32, "2147483648", TypeSizeExceeded},
    RefusedWriteRow{"Int64Above", 0, "DM100", Int64, "9223372036854775808", TypeSizeExceeded},
    RefusedWriteRow{"UInt16Above", 0, "DM100", UInt16, "65536", TypeSizeExceeded},
    RefusedWriteRow{"UInt32Above", 0, "DM100", UInt32, "4294967296", TypeSizeExceeded},
    RefusedWriteRow{"UInt64Above", 0, "DM100", UInt64, "18446744073709551616", TypeSizeExceeded},
    RefusedWriteRow{"WordAbove", 0, "DM100", Word, "65536", TypeSizeExceeded},
    RefusedWriteRow{"WordHexLetters", 0, "DM100", Word, "FF", TypeSizeExceeded},
    RefusedWriteRow{"DoubleWordHexLetters", 0, "DM100", DoubleWord, "A", TypeSizeExceeded},
    RefusedWriteRow{"QuadWordHexLetters", 0, "DM100", QuadWord, "ff", TypeSizeExceeded},
    RefusedWriteRow{"Bcd16FiveDigits", 0, "DM100", Bcd16, "12345", TypeSizeExceeded},
    RefusedWriteRow{"Bcd32NineDigits", 0, "DM100", Bcd32, "123456789", TypeSizeExceeded},
    RefusedWriteRow{"Bcd64SeventeenDigits", 0, "DM100", Bcd64, "12345678901234567", TypeSizeExceeded},
    RefusedWriteRow{"RealOverflow", 0, "DM100", Real, QString(40, QLatin1Char('9')), TypeSizeExceeded},
    RefusedWriteRow{"RealJustAboveTheLargest", 0, "DM100", Real, "3.4028236e38", TypeSizeExceeded},
    RefusedWriteRow{"RealUnderflow", 0, "DM100", Real, "0." + QString(50, QLatin1Char('0')) + "1", TypeSizeExceeded},
    RefusedWriteRow{"LongRealOverflow", 0, "DM100", LongReal, "1" + QString(400, QLatin1Char('0')), TypeSizeExceeded},
    RefusedWriteRow{"String16NotBinary", 0, "DM100", String16, "2", TypeSizeExceeded},
    RefusedWriteRow{"String16SeventeenDigits", 0, "DM100", String16, "10000000000000000", TypeSizeExceeded},
    RefusedWriteRow{"String16Negative", 0, "DM100", String16, "-1", TypeSizeExceeded},
    RefusedWriteRow{"BadAddressWinsOverSize", 0, "QQ1", Int16, "32768", AddressInvalid},
    RefusedWriteRow{"BadUnitWinsOverSize", 100, "DM100", Int16, "32768", AddressInvalid}), RowName());

INSTANTIATE_TEST_SUITE_P(ValueAndAddress, RefusedWrites, testing::Values(
    RefusedWriteRow{"ValueFailsPattern", 0, "DM100", Int16, "abc", DataInvalid},
    RefusedWriteRow{"UnknownArea", 0, "QQ1", Int16, "5", AddressInvalid},
    RefusedWriteRow{"BadValueReportedBeforeBadAddress", 0, "QQ1", Int16, "abc", DataInvalid},
    RefusedWriteRow{"UnitBelowZero", -1, "DM100", Int16, "5", AddressInvalid},
    RefusedWriteRow{"UnitAbove99", 100, "DM100", Int16, "5", AddressInvalid},
    RefusedWriteRow{"BadValueReportedBeforeBadUnit", 100, "DM100", Int16, "abc", DataInvalid},
    RefusedWriteRow{"AsciiOutsideLatin1", 0, "DM100", Ascii, QString::fromUtf8("A\xe2\x82\xac" "B"), DataInvalid},
    RefusedWriteRow{"AsciiOutsideLatin1BadAddress", 0, "QQ1", Ascii, QString::fromUtf8("\xe2\x82\xac"), DataInvalid},
    RefusedWriteRow{"AsciiLongerThanOneFrame", 0, "DM100", Ascii, QString(59, QLatin1Char('A')), DataInvalid}), RowName());

// "@" through "*" of a write of 29 words is 128 characters: 58 characters
// of Ascii text are the most one frame of 131 takes.
TEST(HostlinkManager, LongestAsciiTextFitsOneFrame)
{
    HostlinkManager manager;
    QByteArray data = QByteArray(58, 'A');
    ASSERT_EQ(manager.mkWriteCmd(0, QStringLiteral("DM100"), &data, Ascii), Ok);
    EXPECT_EQ(data.size() - 1, 128);
    PlcItem typed;
    ASSERT_EQ(manager.describeWrite(0, QStringLiteral("DM100"), QString(58, QLatin1Char('A')), Ascii, &typed), Ok);
    EXPECT_EQ(manager.writeCommand(0, typed, typed.encoded), data);
}

// WE: the bank, the first word, then the data, whichever way it is built.
TEST(HostlinkManager, EmIsWrittenWithItsBankBeforeTheWord)
{
    HostlinkManager manager;
    QByteArray data("305419896");
    ASSERT_EQ(manager.mkWriteCmd(0, QStringLiteral("e2_100"), &data, Int32), Ok);
    EXPECT_EQ(data, framed("@00WE0201005678123459"));
    PlcItem typed;
    ASSERT_EQ(manager.describeWrite(0, QStringLiteral("e2_100"), QStringLiteral("305419896"), Int32, &typed), Ok);
    EXPECT_EQ(manager.writeCommand(0, typed, typed.encoded), data);
}

TEST(HostlinkManager, ArAndTimersAreWrittenWithTheirOwnHeaders)
{
    HostlinkManager manager;
    QByteArray data("5");
    ASSERT_EQ(manager.mkWriteCmd(0, QStringLiteral("AR5"), &data, Int16), Ok);
    EXPECT_TRUE(data.startsWith("@00WJ00050005")) << data.constData();
    data = "5";
    ASSERT_EQ(manager.mkWriteCmd(0, QStringLiteral("TC5"), &data, Int16), Ok);
    EXPECT_TRUE(data.startsWith("@00WC00050005")) << data.constData();
}

// Types that have no encoding would go out with an empty data field.
INSTANTIATE_TEST_SUITE_P(NoEncoding, RefusedWrites, testing::Values(
    RefusedWriteRow{"Bool", 0, "DM100", Bool, "1", DataInvalid},
    RefusedWriteRow{"Code15", 0, "DM100", 15, "1", DataInvalid},
    RefusedWriteRow{"Code16", 0, "DM100", 16, "1", DataInvalid},
    RefusedWriteRow{"NotRead", 0, "DM100", NotRead, "5", DataInvalid},
    RefusedWriteRow{"NotReadBadAddress", 0, "QQ1", NotRead, "5", DataInvalid},
    RefusedWriteRow{"Code20", 0, "DM100", 20, "x", DataInvalid},
    RefusedWriteRow{"NegativeCode", 0, "DM100", -1, "1", DataInvalid}), RowName());

TEST(HostlinkManager, WriteUnitLimitsAccepted)
{
    HostlinkManager manager;
    for (const int unit : {0, 99}) {
        QByteArray data("5");
        EXPECT_EQ(manager.mkWriteCmd(unit, QStringLiteral("DM100"), &data, Int16), Ok) << unit;
    }
}

// --- bit writes ----------------------------------------------------------

struct BitRow {
    const char *name;
    int unit;
    const char *address;
    const char *current;
    int bitValue;
    int result;
    const char *frame; // with FCS; nullptr: the buffer must stay as it came
};

class BitWrites : public testing::TestWithParam<BitRow> {};

TEST_P(BitWrites, ChangesOneBitOfTheWordAsRead)
{
    const BitRow &row = GetParam();
    HostlinkManager manager;
    QByteArray data(row.current);

    EXPECT_EQ(manager.mkWriteBitCmd(row.unit, QString::fromLatin1(row.address), &data, row.bitValue), row.result);
    EXPECT_EQ(data, row.frame ? framed(row.frame) : QByteArray(row.current));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, BitWrites, testing::Values(
    BitRow{"SetBit5", 0, "D100.05", "0000", 1, Ok, "@00WD0100002050"},
    BitRow{"ClearBit0", 0, "D100.00", "FFFF", 0, Ok, "@00WD0100FFFE51"},
    BitRow{"SetBit15", 0, "D100.15", "0000", 1, Ok, "@00WD01008000" "5A"},
    BitRow{"AlreadySetUnchanged", 0, "D100.03", "0008", 1, Ok, "@00WD01000008" "5A"},
    BitRow{"LowerCaseWord", 0, "D100.00", "ffff", 0, Ok, "@00WD0100FFFE51"},
    BitRow{"HoldingArea", 0, "HR10.3", "0000", 1, Ok, "@00WH00100008" "56"},
    BitRow{"NoBitPartIsBit0", 0, "CIO10", "0000", 1, Ok, "@00WR00100001" "45"},
    BitRow{"TopBitOfTheLastWord", 0, "DM9999.15", "0000", 1, Ok, "@00WD99998000" "5B"},
    BitRow{"EmBitInItsBank", 0, "E2_100.05", "0000", 1, Ok, "@00WE020100002053"},
    BitRow{"BitValue2", 0, "D100.05", "0000", 2, InvalidBoolean, nullptr},
    BitRow{"BitValueNegative", 0, "D100.05", "0000", -1, InvalidBoolean, nullptr},
    BitRow{"UnknownArea", 0, "QQ1.2", "0000", 1, AddressInvalid, nullptr},
    BitRow{"BitAbove15", 0, "D100.16", "0000", 1, AddressInvalid, nullptr},
    BitRow{"UnitBelowZero", -1, "D100.05", "0000", 1, AddressInvalid, nullptr},
    BitRow{"UnitAbove99", 100, "D100.05", "0000", 1, AddressInvalid, nullptr},
    BitRow{"WordNotHex", 0, "D100.05", "XYZW", 1, DataInvalid, nullptr},
    BitRow{"WordMissing", 0, "D100.05", "", 1, DataInvalid, nullptr}), RowName());

TEST(HostlinkManager, RangeCheckRefusesZeroFromNonZeroText)
{
    HostlinkManager manager;
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("70000"), 0), TypeSizeExceeded);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("-0"), 0), TypeSizeExceeded);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("0"), 0), Ok);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("000"), 0), Ok);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("5"), 5), Ok);
}

// --- address helpers -----------------------------------------------------

TEST(HostlinkManager, BitNumberAndWordOfBitAddress)
{
    HostlinkManager manager;
    EXPECT_EQ(manager.getBitNoFromAddress(QStringLiteral("D100.07")), 7);
    EXPECT_EQ(manager.getBitNoFromAddress(QStringLiteral("D100")), 0);
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("HR10.3")), QStringLiteral("H0010"));
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("D100")), QStringLiteral("D0100"));
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("D100.16")), QString());
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("QQ1.1")), QString());

    // A CIO bit's word is read by its canonical text, as any other bit's.
    const QString word = manager.intAddfromBitAdd(QStringLiteral("CIO10.3"));
    EXPECT_EQ(word, QStringLiteral("R0010"));
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(0, word, &command, Bool), Ok);
    EXPECT_EQ(command, framed("@00RR0010000140"));
}

TEST(HostlinkManager, DataTypeDisplayText)
{
    HostlinkManager manager;
    EXPECT_EQ(manager.getDatatype(QStringLiteral("12")), QStringLiteral("Hexadecimal 16 bits - word"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("x")), QStringLiteral("Unknown Data Type"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("")), QStringLiteral("Unknown Data Type"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("20")), QStringLiteral("Unknown Data Type"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("012")), QStringLiteral("Hexadecimal 16 bits - word"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral(" +12")), QStringLiteral("Unknown Data Type"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("4294967308")), QStringLiteral("Unknown Data Type"));
}

// --- answers ---------------------------------------------------------------

struct AnswerRow {
    const char *name;
    QByteArray answer;
    const char *endCode;
    QByteArray data; // what the buffer holds afterwards
};

class Answers : public testing::TestWithParam<AnswerRow> {};

TEST_P(Answers, EndCodeAndBuffer)
{
    const AnswerRow &row = GetParam();
    HostlinkManager manager;
    QByteArray answer = row.answer;
    EXPECT_EQ(manager.getDataFromRespone(&answer), QString::fromLatin1(row.endCode));
    EXPECT_EQ(answer, row.data);
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, Answers, testing::Values(
    AnswerRow{"Good", framed("@00RD0056781234" "5E"), "00", "12345678"},
    AnswerRow{"PlcError", framed("@00RD1354"), "13", ""},
    AnswerRow{"WrongFcs", framed("@00RD0056781234" "5F"), "13", framed("@00RD0056781234" "5F")},
    AnswerRow{"Empty", QByteArray(), "13", QByteArray()},
    AnswerRow{"CutBeforeTerminator", "@00RD0056781234" "5E", "13", "@00RD0056781234" "5E"},
    AnswerRow{"TooShortForEndCode", framed("@00RD56"), "13", framed("@00RD56")},
    AnswerRow{"UnknownHeader", framed("@00IC4A"), "16", framed("@00IC4A")}), RowName());

struct FormatRow {
    const char *name;
    QByteArray data;
    const char *dataType;
    const char *address;
    const char *value;
};

class FormatAnswers : public testing::TestWithParam<FormatRow> {};

TEST_P(FormatAnswers, ValueText)
{
    const FormatRow &row = GetParam();
    HostlinkManager manager;
    EXPECT_EQ(manager.formatResponse(row.data, QString::fromLatin1(row.dataType), QString::fromLatin1(row.address)),
              QString::fromLatin1(row.value));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, FormatAnswers, testing::Values(
    FormatRow{"BitSet", "0008", "0", "D100.03", "1"},
    FormatRow{"BitClear", "0008", "0", "D100.02", "0"},
    FormatRow{"BitOfAddressWithoutBitPart", "0008", "0", "D100", "0"},
    FormatRow{"Int16", "FFFF", "1", "DM100", "-1"},
    FormatRow{"ZeroZeroIsBool", "FFFF", "00", "DM100", "1"},
    FormatRow{"Real", "3F800000", "10", "DM100", "1"},
    FormatRow{"Ascii", "4142", "17", "DM100", "BA"},
    FormatRow{"OddDigitsAsInt16", "ABC", "1", "DM100", "2748"},
    FormatRow{"NonHexAsInt16", "XYZW", "1", "DM100", "0"},
    FormatRow{"NonHexAsReal", "XYZW", "10", "DM100", "0"},
    FormatRow{"NonHexAsBit", "XYZW", "0", "DM100.1", "0"},
    FormatRow{"NonHexAsString16", "XYZW", "18", "DM100", "0000000000000000"},
    FormatRow{"NonHexAsAscii", "XYZW", "17", "DM100", ""},
    FormatRow{"NoDataAsInt16", "", "1", "DM100", "0"},
    // The data-type text is read as QString::toInt reads it.
    FormatRow{"TypeWithLeadingZero", "FFFF", "01", "DM100", "-1"},
    FormatRow{"TypeWithSignNamesNoType", "FFFF", "+1", "DM100", "FFFF"},
    FormatRow{"TypeWithBlanksNamesNoType", "FFFF", " 1 ", "DM100", "FFFF"},
    FormatRow{"EmptyTypeNamesNoType", "FFFF", "", "DM100", "FFFF"},
    FormatRow{"TypeNotANumber", "FFFF", "1x", "DM100", "FFFF"},
    FormatRow{"TypeBeyond32Bits", "FFFF", "4294967297", "DM100", "FFFF"},
    FormatRow{"TypeOfNineDigits", "FFFF", "000000004", "DM100", "65535"}), RowName());

} // namespace protocol_test

namespace protocol_test {

// --- which frame is the answer to the command sent ------------------------

struct FitRow {
    const char *name;
    const char *command; // with FCS, without terminator
    const char *answer;
    HostlinkManager::AnswerKind kind;
    const char *endCode; // what the call leaves; "" when it leaves it alone
    const char *data;    // the frame buffer afterwards; nullptr: the frame as it came
};

class AnswerToCommand : public testing::TestWithParam<FitRow> {};

TEST_P(AnswerToCommand, OnlyTheFrameThatFitsTheCommandIsTaken)
{
    const FitRow &row = GetParam();
    HostlinkManager manager;
    QByteArray frame = framed(row.answer);
    QString endCode;

    EXPECT_EQ(manager.takeAnswer(framed(row.command), &frame, &endCode), row.kind);
    EXPECT_EQ(endCode, QString::fromLatin1(row.endCode));
    EXPECT_EQ(frame, row.data ? QByteArray(row.data) : framed(row.answer));
}

// The same judgement with the frame and the data apart: the frame stays as
// it came, and the data's buffer is written for the answer taken alone.
TEST_P(AnswerToCommand, FrameAndDataApartAreJudgedAlike)
{
    const FitRow &row = GetParam();
    HostlinkManager manager;
    const QByteArray frame = framed(row.answer);
    const QByteArray before = "left alone";
    QByteArray data = before;
    QString endCode;

    EXPECT_EQ(manager.takeAnswer(framed(row.command), frame, &data, &endCode), row.kind);
    EXPECT_EQ(endCode, QString::fromLatin1(row.endCode));
    EXPECT_EQ(frame, framed(row.answer));
    if (row.kind == HostlinkManager::AnswerKind::Answer)
        EXPECT_EQ(data, row.data ? QByteArray(row.data) : frame);
    else
        EXPECT_EQ(data, before);
}

using Kind = HostlinkManager::AnswerKind;
const char *const read1 = "@00RD0100000156";
const char *const read2 = "@00RD0100000255";
const char *const write1 = "@00WD0100ABCD56";
// The count of an EM read stands after its bank and first word.
const char *const emRead1 = "@00RE020100000155";
const char *const emRead2 = "@00RE020100000256";

INSTANTIATE_TEST_SUITE_P(HostlinkManager, AnswerToCommand, testing::Values(
    FitRow{"ReadAnswered", read1, "@00RD00ABCD52", Kind::Answer, "00", "ABCD"},
    FitRow{"LowerCaseHexData", read1, "@00RD00abcd52", Kind::Answer, "00", "abcd"},
    FitRow{"TwoWordsHighestFirst", read2, "@00RD001234ABCD56", Kind::Answer, "00", "ABCD1234"},
    FitRow{"ErrorEndCodeWithoutData", read1, "@00RD1552", Kind::Answer, "15", ""},
    FitRow{"UnknownHeaderAnswer", read1, "@00IC4A", Kind::Answer, "16", nullptr},
    FitRow{"WriteAnswered", write1, "@00WD0053", Kind::Answer, "00", ""},
    FitRow{"OtherUnit", read1, "@01RD00ABCD53", Kind::NotTheAnswer, "", nullptr},
    FitRow{"OtherUnitsUnknownHeader", read1, "@01IC4B", Kind::NotTheAnswer, "", nullptr},
    FitRow{"OtherAreaHeader", read1, "@00RH00ABCD5E", Kind::NotTheAnswer, "", nullptr},
    FitRow{"WriteHeaderToARead", read1, "@00WD0053", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ReadWithoutData", read1, "@00RD0056", Kind::NotTheAnswer, "", nullptr},
    FitRow{"OneWordShort", read2, "@00RD00ABCD52", Kind::NotTheAnswer, "", nullptr},
    FitRow{"OneWordExtra", read1, "@00RD00ABCD123456", Kind::NotTheAnswer, "", nullptr},
    FitRow{"NonHexData", read1, "@00RD00ABCG51", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ErrorEndCodeWithData", read1, "@00RD15ABCD56", Kind::NotTheAnswer, "", nullptr},
    FitRow{"WriteAnswerWithData", write1, "@00WD00ABCD57", Kind::NotTheAnswer, "", nullptr},
    FitRow{"DamagedIsAnFcsError", read1, "@00RD00ABCD53", Kind::Damaged, "13", nullptr},
    FitRow{"DamagedFromAnotherUnitToo", read1, "@01RD00ABCD52", Kind::Damaged, "13", nullptr},
    FitRow{"EmReadAnswered", emRead1, "@00RE00ABCD53", Kind::Answer, "00", "ABCD"},
    FitRow{"EmTwoWordsHighestFirst", emRead2, "@00RE001234ABCD57", Kind::Answer, "00", "ABCD1234"},
    FitRow{"EmOneWordShort", emRead2, "@00RE00ABCD53", Kind::NotTheAnswer, "", nullptr},
    FitRow{"EmBankThePlcLacks", emRead1, "@00RE1553", Kind::Answer, "15", ""},
    FitRow{"DmAnswerToAnEmRead", emRead1, "@00RD00ABCD52", Kind::NotTheAnswer, "", nullptr},
    // The model and status reads carry data of their own shape.
    FitRow{"ModelCode", "@00MM40", "@00MM003043", Kind::Answer, "00", "30"},
    FitRow{"ModelWithoutCode", "@00MM40", "@00MM0040", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ModelRefused", "@00MM40", "@00MM1445", Kind::Answer, "14", ""},
    FitRow{"Status", "@00MS5E", "@00MS0003005D", Kind::Answer, "00", "0300"},
    FitRow{"StatusWithMessage", "@00MS5E", "@00MS000300PUMP 2 OVERLOAD 5F", Kind::Answer, "00",
           "OAD VERL 2 OPUMP0300"},
    FitRow{"StatusWithAMessageCut", "@00MS5E", "@00MS000300PUMP45", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ModelAnswerToAStatusRead", "@00MS5E", "@00MM003043", Kind::NotTheAnswer, "", nullptr},
    // The error read: the end code, then the two words' eight hex digits.
    FitRow{"ErrorWords", "@00MF004B", "@00MF0012AB00404F", Kind::Answer, "00", "004012AB"},
    FitRow{"ErrorWordsADigitShort", "@00MF004B", "@00MF0012AB0047F", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ErrorWordsNotHex", "@00MF004B", "@00MF0012AG00404A", Kind::NotTheAnswer, "", nullptr},
    FitRow{"ErrorReadRefused", "@00MF004B", "@00MF154F", Kind::Answer, "15", ""}
), RowName());

// What an answer's wire time is reckoned by: its longest fitting length.
TEST(CommandHandler, AnswerLengthIsThatOfTheLongestAnswerThatFits)
{
    CommandHandler handler;
    EXPECT_EQ(handler.answerLength(framed(read1)), QByteArray("@00RD00ABCD52*\r").size());
    EXPECT_EQ(handler.answerLength(framed(read2)), QByteArray("@00RD001234ABCD56*\r").size());
    EXPECT_EQ(handler.answerLength(framed(write1)), QByteArray("@00WD0053*\r").size());
    EXPECT_EQ(handler.answerLength(framed("@00MM40")), QByteArray("@00MM003043*\r").size());
    EXPECT_EQ(handler.answerLength(framed("@00MS5E")), QByteArray("@00MS000300PUMP 2 OVERLOAD 5F*\r").size());
    EXPECT_EQ(handler.answerLength(framed("@00RD01000X56")), QByteArray("@00RD0052*\r").size());
    EXPECT_EQ(handler.answerLength(framed(emRead2)), QByteArray("@00RE001234ABCD57*\r").size());
}

// --- numbers that no memory word holds, as a type shows a value ----------

struct NumberRow {
    const char *name;
    quint64 number;
    int dataType;
    int result;
    const char *text;
};

class NumberTexts : public testing::TestWithParam<NumberRow> {};

TEST_P(NumberTexts, AsTheTypeShowsItOrRefusedWhereItDoesNotFit)
{
    const NumberRow &row = GetParam();
    HostlinkManager manager;
    QString text = QStringLiteral("untouched");
    EXPECT_EQ(manager.numberText(row.number, row.dataType, &text), row.result);
    EXPECT_EQ(text, QString::fromLatin1(row.result == Ok ? row.text : "untouched"));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, NumberTexts, testing::Values(
    NumberRow{"Int16Largest", 32767, Int16, Ok, "32767"},
    NumberRow{"Int16OneTooLarge", 32768, Int16, TypeSizeExceeded, nullptr},
    NumberRow{"UInt64Largest", 18446744073709551615ull, UInt64, Ok, "18446744073709551615"},
    NumberRow{"Int64OneTooLarge", 9223372036854775808ull, Int64, TypeSizeExceeded, nullptr},
    NumberRow{"Bcd16Digits", 42, Bcd16, Ok, "0042"},
    NumberRow{"Bcd16FiveDigits", 10000, Bcd16, TypeSizeExceeded, nullptr},
    NumberRow{"Bcd64", 1234567890123456ull, Bcd64, Ok, "1234567890123456"},
    NumberRow{"String16", 5, String16, Ok, "0000000000000101"},
    NumberRow{"String16Beyond16Bits", 65536, String16, TypeSizeExceeded, nullptr},
    NumberRow{"BoolOne", 1, Bool, Ok, "1"},
    NumberRow{"BoolTwo", 2, Bool, TypeSizeExceeded, nullptr},
    NumberRow{"RealExactAtTwoToThe24", 16777216, Real, Ok, "16777216"},
    NumberRow{"RealNotExactAbove", 16777217, Real, TypeSizeExceeded, nullptr},
    NumberRow{"LongRealExactAtTwoToThe53", 9007199254740992ull, LongReal, Ok, "9007199254740992"},
    NumberRow{"LongRealNotExactAbove", 9007199254740993ull, LongReal, TypeSizeExceeded, nullptr},
    NumberRow{"AsciiShowsTexts", 3, Ascii, DataInvalid, nullptr},
    NumberRow{"NoSize", 3, 15, DataInvalid, nullptr}
), RowName());

// Service commands are the unit, the header and the text as they stand.
TEST(CommandHandler, ServiceCommandsAreFramedWithTheirText)
{
    CommandHandler handler;
    EXPECT_EQ(handler.encodeService(0, "MM"), framed("@00MM40"));
    EXPECT_EQ(handler.encodeService(7, "MS"), framed("@07MS59"));
    EXPECT_EQ(handler.encodeService(12, "TS", "AB12"), framed("@12TSAB1244"));
}

} // namespace protocol_test
