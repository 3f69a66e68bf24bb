// HostlinkManager and ErrorCodes as documented: the members, the command
// builders, the answers, the error texts and the two code tables.

#include "protocol/errorcodes.h"
#include "protocol/hostlinkmanager.h"
#include "systemerror/systemerror.h"

#include "interfacetest.h"

#include <QMap>

#include <gtest/gtest.h>

namespace {

// These checks are settled while compiling, so a member that changes its type, or is no longer
// public, stops the build instead of failing a test.
EXPECT_MEMBER(CommandHandler, HostlinkManager, handler);
EXPECT_MEMBER(DataFormater, HostlinkManager, formatter);
EXPECT_MEMBER(ErrorCodes, HostlinkManager, codes);
EXPECT_MEMBER(QByteArray, HostlinkManager, commandBuffer);
EXPECT_MEMBER(UserDefinedFieldsHandler, HostlinkManager, fieldsHandler);
static_assert(std::is_default_constructible<HostlinkManager>::value, "HostlinkManager()");
static_assert(std::is_destructible<HostlinkManager>::value, "~HostlinkManager()");
// The return type is pinned exactly, the parameters only so far as these arguments convert to
// them. The arguments stand inside decltype, so an() needs no body.
EXPECT_TYPE(QByteArray, an<HostlinkManager>().composeCmd(an<int>(), an<QString>(), an<int>(), an<QByteArray *>(),
                                                           an<int>()));
EXPECT_TYPE(int, an<HostlinkManager>().mkReadCmd(an<int>(), an<QString>(), an<QByteArray *>(), an<int>()));
EXPECT_TYPE(int, an<HostlinkManager>().mkWriteCmd(an<int>(), an<QString>(), an<QByteArray *>(), an<int>()));
EXPECT_TYPE(int, an<HostlinkManager>().mkWriteBitCmd(an<int>(), an<QString>(), an<QByteArray *>(), an<int>()));
EXPECT_TYPE(int, an<HostlinkManager>().rangeCheck(an<QString>(), an<unsigned long long>()));
EXPECT_TYPE(int, an<HostlinkManager>().getBitNoFromAddress(an<QString>()));
EXPECT_TYPE(QString, an<HostlinkManager>().intAddfromBitAdd(an<QString>()));
EXPECT_TYPE(QString, an<HostlinkManager>().getDatatype(an<QString>()));
EXPECT_TYPE(void, an<HostlinkManager>().addAddress(an<QString>(), an<QString>()));
EXPECT_TYPE(QString, an<HostlinkManager>().getDataFromRespone(an<QByteArray *>()));
EXPECT_TYPE(QString, an<HostlinkManager>().formatResponse(an<QByteArray>(), an<QString>(), an<QString>()));
// The argument's type picks the table: an int is looked up among the system messages, a QString
// among the PLC's end codes.
EXPECT_TYPE(QString, an<HostlinkManager>().errorToString(an<int>()));
EXPECT_TYPE(QString, an<HostlinkManager>().errorToString(an<QString>()));

using TextMap = QMap<QString, QString>;
// The alias is needed because the comma in QMap<QString, QString> would split it into two macro
// arguments.
EXPECT_MEMBER(TextMap, ErrorCodes, plcErrors);
static_assert(std::is_default_constructible<ErrorCodes>::value, "ErrorCodes()");
static_assert(std::is_destructible<ErrorCodes>::value, "~ErrorCodes()");
EXPECT_TYPE(QString, an<ErrorCodes>().getPlcError(an<QString>()));
EXPECT_TYPE(QString, an<ErrorCodes>().getSystemError(an<int>()));

TEST(HostlinkManagerMembers, LieInTheirOrder)
{
    // inOrder compares addresses, so moving a declaration within the class fails here even though
    // every name and type stays the same.
    const HostlinkManager manager;
    EXPECT_TRUE(inOrder(manager.handler, manager.formatter, manager.codes, manager.commandBuffer,
                        manager.fieldsHandler));
}

// A write of data words to D100, as the PLC takes it.
QByteArray writeOfD100(const char *words)
{
    // The FCS covers everything from the "@" to the last data digit, so the words are joined on
    // before the text is sealed.
    return sealed(QByteArray("@00WD0100") + words);
}

TEST(ComposeCmd, FramesAReadWithItsWordCountAndAWriteWithItsData)
{
    // The last argument chooses the frame, 0 for a read and 1 for a write. For a read the count 2
    // becomes the four digits 0002, and data is overwritten with the count as plain text.
    HostlinkManager manager;
    QByteArray data;
    EXPECT_EQ(manager.composeCmd(0, QStringLiteral("D0100"), 2, &data, 0), sealed("@00RD01000002"));
    EXPECT_EQ(data, QByteArray("2"));
    // The frame is kept in commandBuffer as well as returned.
    EXPECT_EQ(manager.commandBuffer, sealed("@00RD01000002"));

    // A write takes its words from data and ignores the count of 0. The words go out last first:
    // 1234 5678 is sent as 5678 1234.
    data = "12345678";
    EXPECT_EQ(manager.composeCmd(0, QStringLiteral("D0100"), 0, &data, 1), writeOfD100("56781234"));
}

struct ReadRow {
    const char *name;
    const char *address;
    int dataType;
    int result;
    const char *frameText; // without FCS and terminator
};

// The word count follows from the type's width: one word for 16 bits, two for 32, four for 64. HR
// is read with its own header RH, and the short designator D is accepted as well as the name DM.
const ReadRow readRows[] = {
    {"Int16", "DM100", Int16, Ok, "@00RD01000001"},
    {"Int32TwoWords", "DM100", Int32, Ok, "@00RD01000002"},
    {"LongRealFourWords", "DM100", LongReal, Ok, "@00RD01000004"},
    {"AsciiOneWord", "DM100", Ascii, Ok, "@00RD01000001"},
    {"HrReadWithRh", "HR10", Int16, Ok, "@00RH00100001"},
    {"DesignatorAlone", "D100", UInt16, Ok, "@00RD01000001"},
};

TEST(MkReadCmd, FramesTheReadOfTheItemsWords)
{
    HostlinkManager manager;
    for (const ReadRow &row : readRows) {
        SCOPED_TRACE(row.name);
        // The buffer starts filled to show that the builder replaces its content and does not
        // append to it.
        QByteArray command("left over");
        EXPECT_EQ(manager.mkReadCmd(0, QString::fromLatin1(row.address), &command, row.dataType), row.result);
        EXPECT_EQ(command, sealed(row.frameText));
    }
    // One frame is spelled out to the last character, so that a mistake in fcsOf cannot hide. The
    // digits of 01000001 cancel out, which leaves 40 ^ 52 ^ 44 = 56 in hex.
    QByteArray command;
    EXPECT_EQ(manager.mkReadCmd(0, QStringLiteral("DM100"), &command, Int16), Ok);
    EXPECT_EQ(command, QByteArray("@00RD0100000156*\r"));
    EXPECT_EQ(manager.mkReadCmd(0, QStringLiteral("QQ100"), &command, Int16), AddressInvalid);
}

struct WriteRow {
    const char *name;
    int dataType;
    const char *value;
    const char *words; // as the frame carries them, the word at D100 first
};

// Values wider than a word go out with the low word first: 305419896 is 12345678 in hex and is
// sent as 5678 1234, and -1.5 is BFC00000 as a 32-bit float, sent as 0000 BFC0. In Ascii the first
// character of a pair takes the low byte, so "AB" gives 4241, and an odd last character gets a
// zero high byte. String16 reads its text as binary digits, so "1010" is 10, or 000A.
const WriteRow writeRows[] = {
    {"Int16MinusOne", Int16, "-1", "FFFF"},
    {"Int16Largest", Int16, "32767", "7FFF"},
    {"Int16PlusSign", Int16, "+5", "0005"},
    {"UInt16Largest", UInt16, "65535", "FFFF"},
    {"WordTakesDecimal", Word, "10", "000A"},
    {"Int32LowWordFirst", Int32, "305419896", "56781234"},
    {"Int64MinusOne", Int64, "-1", "FFFFFFFFFFFFFFFF"},
    {"Bcd16", Bcd16, "0042", "0042"},
    {"Bcd32LowWordFirst", Bcd32, "12345678", "56781234"},
    {"RealMinusOneAndAHalf", Real, "-1.5", "0000BFC0"},
    {"LongRealOne", LongReal, "1", "0000000000003FF0"},
    {"AsciiTwoCharacters", Ascii, "AB", "4241"},
    {"AsciiOddLastCharacter", Ascii, "ABC", "42410043"},
    {"AsciiOneCharacter", Ascii, "J", "004A"},
    {"String16", String16, "1010", "000A"},
    {"String16AllOnes", String16, "1111111111111111", "FFFF"},
};

TEST(MkWriteCmd, EncodesTheValueInTheWordsOfItsType)
{
    HostlinkManager manager;
    for (const WriteRow &row : writeRows) {
        SCOPED_TRACE(row.name);
        // The value goes in and the frame comes out through the same buffer, so it has to be
        // filled anew for each row.
        QByteArray data(row.value);
        EXPECT_EQ(manager.mkWriteCmd(0, QStringLiteral("DM100"), &data, row.dataType), Ok);
        EXPECT_EQ(data, writeOfD100(row.words));
    }
}

TEST(MkWriteCmd, JudgesTheValueBeforeTheAddress)
{
    HostlinkManager manager;
    QByteArray data("abc");
    EXPECT_EQ(manager.mkWriteCmd(0, QStringLiteral("DM100"), &data, Int16), DataInvalid);
    data = "5";
    EXPECT_EQ(manager.mkWriteCmd(0, QStringLiteral("QQ1"), &data, Int16), AddressInvalid);
    // With value and address both wrong, only the order of the checks decides the result, and
    // DataInvalid shows that the value is looked at first.
    data = "abc";
    EXPECT_EQ(manager.mkWriteCmd(0, QStringLiteral("QQ1"), &data, Int16), DataInvalid);
}

TEST(MkWriteBitCmd, WritesTheWordWithTheOneBitChanged)
{
    // The buffer brings in the word as the PLC holds it, in hex, and takes away the finished write
    // frame. The bit number comes from the address, the new state from the last argument.
    HostlinkManager manager;
    // Bit 5 of D100 set: the word 0020, and the FCS of its frame worked out
    // here (50).
    QByteArray data("0000");
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("D100.05"), &data, 1), Ok);
    EXPECT_EQ(data, QByteArray("@00WD0100002050*\r"));

    // Clearing must leave the other fifteen bits alone: FFFF without bit 0 is FFFE.
    data = "FFFF";
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("D100.0"), &data, 0), Ok);
    EXPECT_EQ(data, writeOfD100("FFFE"));
    // Bit 15 is the highest a word has, and 1 << 15 is 8000 in hex.
    data = "0000";
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("D100.15"), &data, 1), Ok);
    EXPECT_EQ(data, writeOfD100("8000"));
    // Setting a bit that is already set changes nothing. Toggling it would give 0000 and adding it
    // 0040.
    data = "0020";
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("D100.5"), &data, 1), Ok);
    EXPECT_EQ(data, writeOfD100("0020"));

    // A refused call leaves the buffer as it was, so the caller still holds the word it read and
    // not half a frame.
    data = "0000";
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("D100.5"), &data, 2), InvalidBoolean);
    EXPECT_EQ(data, QByteArray("0000"));
    EXPECT_EQ(manager.mkWriteBitCmd(0, QStringLiteral("QQ1.2"), &data, 1), AddressInvalid);
    EXPECT_EQ(data, QByteArray("0000"));
}

TEST(RangeCheck, RefusesZeroFromATextThatIsNoZero)
{
    // The second argument is the number the text was converted to. A 0 is believed only if the
    // text consists of zeros; 70000 is above 65535, the most a word holds, so its 0 means that it
    // did not fit.
    HostlinkManager manager;
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("70000"), 0), TypeSizeExceeded);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("0"), 0), Ok);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("000"), 0), Ok);
    EXPECT_EQ(manager.rangeCheck(QStringLiteral("5"), 5), Ok);
}

TEST(AddressServices, GiveTheBitNumberTheWordAndTheDataTypesText)
{
    HostlinkManager manager;
    // An address without a bit part gives 0, the same as bit 0, so the result alone does not tell
    // the two apart.
    EXPECT_EQ(manager.getBitNoFromAddress(QStringLiteral("D100.07")), 7);
    EXPECT_EQ(manager.getBitNoFromAddress(QStringLiteral("D100")), 0);
    // The word address drops the bit and pads the number to four digits, the form the frames need.
    // A bit above 15 gives an empty text instead of a word.
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("D100.05")), QStringLiteral("D0100"));
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("D100")), QStringLiteral("D0100"));
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("HR10.3")), QStringLiteral("H0010"));
    EXPECT_EQ(manager.intAddfromBitAdd(QStringLiteral("D100.16")), QString());
    EXPECT_EQ(manager.getDatatype(QStringLiteral("12")), QStringLiteral("Hexadecimal 16 bits - word"));
    EXPECT_EQ(manager.getDatatype(QStringLiteral("0")), QStringLiteral("Bit"));
}

TEST(AddAddress, RegistersAFurtherArea)
{
    HostlinkManager manager;
    // The area's name and its designator go to the ends of two lists that belong together by
    // position, so both must grow at once. The new area then works like the built-in ones: "em7"
    // is matched regardless of case and rewritten in place to E0007.
    manager.addAddress(QStringLiteral("EM"), QStringLiteral("E"));
    EXPECT_EQ(manager.fieldsHandler.areaNames.last(), QStringLiteral("EM"));
    EXPECT_EQ(manager.fieldsHandler.areaDesignators.last(), QStringLiteral("E"));
    QString address = QStringLiteral("em7");
    EXPECT_EQ(manager.fieldsHandler.checkAddressFormat(&address), 1);
    EXPECT_EQ(address, QStringLiteral("E0007"));
}

TEST(GetDataFromRespone, GivesTheEndCodeAndLeavesTheDataWords)
{
    HostlinkManager manager;
    // After the unit and the header come the end code 00 and the words 5678 1234. The call returns
    // the end code, strips the frame and puts the high word first, undoing the order of the line.
    QByteArray answer = QByteArray("@00RD0056781234") + "5E*\r";
    EXPECT_EQ(manager.getDataFromRespone(&answer), QStringLiteral("00"));
    EXPECT_EQ(answer, QByteArray("12345678"));

    // Only the last FCS digit differs from the sound answer. The result is 13, the PLC's own end
    // code for an FCS error, and the frame stays whole.
    const QByteArray damaged = QByteArray("@00RD0056781234") + "5F*\r";
    answer = damaged;
    EXPECT_EQ(manager.getDataFromRespone(&answer), QStringLiteral("13"));
    EXPECT_EQ(answer, damaged);

    QByteArray empty;
    EXPECT_EQ(manager.getDataFromRespone(&empty), QStringLiteral("13"));
}

TEST(FormatResponse, RendersTheDataAsTheItemsType)
{
    // 0008 has only bit 3 set, so bit 3 reads 1 and bit 2 reads 0, and an address without a bit
    // reads bit 0. FFFF is taken as signed for type 1. The two words of type 5 are expected high
    // word first, as getDataFromRespone leaves them: 0001E240 is 123456.
    HostlinkManager manager;
    EXPECT_EQ(manager.formatResponse("0008", QStringLiteral("0"), QStringLiteral("D100.03")), QStringLiteral("1"));
    EXPECT_EQ(manager.formatResponse("0008", QStringLiteral("0"), QStringLiteral("D100.02")), QStringLiteral("0"));
    EXPECT_EQ(manager.formatResponse("0008", QStringLiteral("0"), QStringLiteral("D100")), QStringLiteral("0"));
    EXPECT_EQ(manager.formatResponse("FFFF", QStringLiteral("1"), QStringLiteral("D100")), QStringLiteral("-1"));
    EXPECT_EQ(manager.formatResponse("0001E240", QStringLiteral("5"), QStringLiteral("D100")),
              QStringLiteral("123456"));
}

TEST(ErrorToString, PutsTheSystemAndThePlcTextsBeforeTheMessages)
{
    HostlinkManager manager;
    // The space at the end belongs to the stored text and must be kept. 16 lies just past the last
    // code.
    EXPECT_EQ(manager.errorToString(13), QStringLiteral("System: Address is invalid "));
    EXPECT_EQ(manager.errorToString(16), QStringLiteral("System: Unknown error"));
    EXPECT_EQ(manager.errorToString(QStringLiteral("13")), QStringLiteral(" PLC: FCS error."));
    EXPECT_EQ(manager.errorToString(QStringLiteral("ZZ")), QStringLiteral(" PLC: Command not sent"));
    // An end code that is not in the table still gets the prefix, with nothing after it.
    EXPECT_EQ(manager.errorToString(QStringLiteral("0b")), QStringLiteral(" PLC: "));
}

TEST(SystemError, CodesHaveTheirDocumentedValues)
{
    // The codes stand in the order of their values, so the index is the expected number. A code
    // inserted or moved in the middle shifts those after it, and with them the messages looked up
    // by number.
    const int codes[] = {Ok,
                         NoSuchMemoryAddress,
                         StartingWordFormatError,
                         DataFormatError,
                         AreaAlreadyStored,
                         AreaNameTooLong,
                         TypeSizeExceeded,
                         BitPositionUnspecified,
                         DigitsOnly,
                         InvalidBoolean,
                         InvalidHex,
                         InvalidFloat,
                         DataInvalid,
                         AddressInvalid,
                         ChecksumInvalid,
                         AreaDesignatorTooLong};
    for (int i = 0; i < int(sizeof codes / sizeof codes[0]); ++i)
        EXPECT_EQ(codes[i], i);
}

TEST(ErrorCodes, HoldsTheThirtyEndCodesAndTheSystemMessages)
{
    ErrorCodes codes;
    const QStringList endCodes = {"00", "01", "02", "03", "04", "0B", "0C", "0D", "10", "11",
                                  "12", "13", "14", "15", "16", "18", "19", "20", "21", "22",
                                  "23", "A0", "A1", "A2", "A3", "A4", "A5", "A8", "B0", "ZZ"};
    // QMap gives its keys sorted, so one comparison finds missing end codes as well as extra ones.
    EXPECT_EQ(QStringList(codes.plcErrors.keys()), endCodes);
    EXPECT_EQ(codes.getPlcError(QStringLiteral("13")), QStringLiteral("FCS error."));
    EXPECT_EQ(codes.getPlcError(QStringLiteral("ZZ")), QStringLiteral("Command not sent"));
    // Keys are matched by case, so "0b" does not find "0B". Like 17, which is no key, it gives an
    // empty text.
    EXPECT_EQ(codes.getPlcError(QStringLiteral("0b")), QString());
    EXPECT_EQ(codes.getPlcError(QStringLiteral("17")), QString());
    // The double space is part of the text. Numbers outside the table, on either side, give the
    // fallback text.
    EXPECT_EQ(codes.getSystemError(12), QStringLiteral("Data provided  invalid"));
    EXPECT_EQ(codes.getSystemError(13), QStringLiteral("Address is invalid "));
    EXPECT_EQ(codes.getSystemError(16), QStringLiteral("Unknown error"));
    EXPECT_EQ(codes.getSystemError(-1), QStringLiteral("Unknown error"));
}

} // namespace
