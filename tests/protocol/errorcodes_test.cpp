#include "protocol/errorcodes.h"
#include "protocol/hostlinkmanager.h"
#include "tests/protocol/testsupport.h"

#include <QStringList>

namespace protocol_test {

struct MessageRow {
    const char *code;
    const char *message; // UTF-8, typed with the real characters
};

// The texts as the PLC manual has them; the apostrophes of 0D and 21 are
// typed here as the character itself, not as an escape.
const MessageRow plcMessages[] = {
    {"00", "OK"},
    {"01", "Execution was not possible because the PLC is in RUN mode. Change the PLC mode."},
    {"02", "Execution was not possible because the PLC is in MONITOR mode. Change the PLC mode."},
    {"03", "Execution was not possible because PROM is mounted. Change the unit to RAM or EEPROM"},
    {"04", "Address overflow data overflow. Check the program."},
    {"0B", "Execution was not possible because the PC is in PROGRAM mode. Change the PC mode."},
    {"0C", "Execution was not possible because the PC is in DEBUG mode. Change the PC mode."},
    {"0D", "Execution was not possible because the Host Link Unit’s keyswitch is set to LOCAL mode or because the command was sent to a C2000H CPU that was on standby. Change the mode or send the command to the active CPU."},
    {"10", "Parity error."},
    {"11", "Framing error stop bits not detected."},
    {"12", "Overrun the next command was received too soon."},
    {"13", "FCS error."},
    {"14", "Command format error."},
    {"15", "An incorrect data area designation was made for READ or WRITE."},
    {"16", "Instruction not found."},
    {"18", "Frame length error maximum length exceeded."},
    {"19", "Execution was not possible because of an unexecutable error clear, memory error, EEPROM write disabled, etc."},
    {"20", "I/O table generation was not possible, unrecognized Remote I/O Unit, word overflow, duplicated word allocation."},
    {"21", "An error occurred in the PC’s CPU."},
    {"22", "The specified Memory Unit does not exist."},
    {"23", "The specified Memory Unit is write-protected."},
    {"A0", "Aborted due to parity error in transmit data."},
    {"A1", "Aborted due to framing error in transmit data."},
    {"A2", "Aborted due to overrun in transmit data."},
    {"A3", "Aborted due to FCS checksum error in transmit data."},
    {"A4", "Aborted due to format error in transmit data."},
    {"A5", "Aborted due to entry number data error in transmit data."},
    {"A8", "Aborted due to frame length error in transmit data."},
    {"B0", "Not executable because the program area is not 16 kbytes."},
    {"ZZ", "Command not sent"},
};

TEST(ErrorCodes, HoldsExactlyTheEndCodesOfTheManual)
{
    const ErrorCodes codes;
    QStringList expected;
    for (const MessageRow &row : plcMessages)
        expected << QString::fromLatin1(row.code);
    EXPECT_EQ(QStringList(codes.plcErrors.keys()), expected); // QMap keys come sorted, as the table is
    EXPECT_EQ(expected.size(), 30);
}

TEST(ErrorCodes, EveryEndCodeHasItsMessageToTheCharacter)
{
    ErrorCodes codes;
    for (const MessageRow &row : plcMessages)
        EXPECT_EQ(codes.getPlcError(QString::fromLatin1(row.code)), QString::fromUtf8(row.message)) << row.code;
}

TEST(ErrorCodes, ApostrophesAreRightSingleQuotationMarks)
{
    ErrorCodes codes;
    for (const char *code : {"0D", "21"}) {
        const QString message = codes.getPlcError(QString::fromLatin1(code));
        EXPECT_EQ(message.count(QChar(0x2019)), 1) << code;
        EXPECT_FALSE(message.contains(QLatin1Char('\''))) << code;
    }
    EXPECT_TRUE(codes.getPlcError(QStringLiteral("0D")).contains(QString::fromUtf8("Unit\xe2\x80\x99s keyswitch")));
}

TEST(ErrorCodes, UnknownEndCodeIsEmptyAndRemembered)
{
    ErrorCodes codes;
    for (const char *code : {"0b", "17", "", "000"}) {
        EXPECT_EQ(codes.getPlcError(QString::fromLatin1(code)), QString()) << code;
        EXPECT_TRUE(codes.plcErrors.contains(QString::fromLatin1(code))) << code;
        EXPECT_EQ(codes.getPlcError(QString::fromLatin1(code)), QString()) << code;
    }
    EXPECT_EQ(codes.getPlcError(QStringLiteral("0B")), QString::fromUtf8(plcMessages[5].message));
}

struct SystemRow {
    int code;
    const char *message;
};

const SystemRow systemMessages[] = {
    {0, "OK"},
    {1, "No such memory address"},
    {2, "Starting word format error"},
    {3, "Data format error"},
    {4, "PLC memory area aready stored"},
    {5, "PLC memory area too long expected max 3 characters"},
    {6, "Type size exceeded"},
    {7, "Bit position unpecified"},
    {8, "Input data format.Insert digits only."},
    {9, "Invalid boolean value"},
    {10, "Invalid hex value/format"},
    {11, "Invalid floating point value/format"},
    {12, "Data provided  invalid"},
    {13, "Address is invalid "},
    {14, "check sum invalid/frame data loss"},
    {15, "too many characters expected 1 for mapping an area"},
    {16, "Unknown error"},
    {-1, "Unknown error"},
    {1000, "Unknown error"},
};

TEST(ErrorCodes, SystemErrorMessagesWithTheirOwnBlanks)
{
    const ErrorCodes codes;
    for (const SystemRow &row : systemMessages)
        EXPECT_EQ(codes.getSystemError(row.code), QString::fromLatin1(row.message)) << row.code;
    EXPECT_EQ(codes.getSystemError(DataInvalid).indexOf(QLatin1String("  ")), 13);
    EXPECT_TRUE(codes.getSystemError(AddressInvalid).endsWith(QLatin1Char(' ')));
}

struct TextRow {
    const char *name;
    int systemCode;       // used when endCode is null
    const char *endCode;
    const char *text;     // UTF-8
};

class ErrorTexts : public testing::TestWithParam<TextRow> {};

TEST_P(ErrorTexts, PrefixAndMessage)
{
    const TextRow &row = GetParam();
    HostlinkManager manager;
    const QString text = row.endCode ? manager.errorToString(QString::fromLatin1(row.endCode))
                                     : manager.errorToString(row.systemCode);
    EXPECT_EQ(text, QString::fromUtf8(row.text));
}

INSTANTIATE_TEST_SUITE_P(HostlinkManager, ErrorTexts, testing::Values(
    TextRow{"SystemAddressInvalidKeepsTrailingBlank", AddressInvalid, nullptr, "System: Address is invalid "},
    TextRow{"SystemDataInvalidTwoBlanks", DataInvalid, nullptr, "System: Data provided  invalid"},
    TextRow{"SystemOk", Ok, nullptr, "System: OK"},
    TextRow{"SystemUnknown", 16, nullptr, "System: Unknown error"},
    TextRow{"PlcFcsError", 0, "13", " PLC: FCS error."},
    TextRow{"PlcCommandNotSent", 0, "ZZ", " PLC: Command not sent"},
    TextRow{"PlcApostrophe", 0, "21", " PLC: An error occurred in the PC’s CPU."},
    TextRow{"PlcLowerCaseIsUnknown", 0, "0b", " PLC: "},
    TextRow{"PlcUnknown", 0, "99", " PLC: "}), RowName());

} // namespace protocol_test
