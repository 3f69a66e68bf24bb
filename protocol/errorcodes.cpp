#include "protocol/errorcodes.h"

namespace {

struct PlcErrorRow {
    const char *code;
    const char *message; // UTF-8
};

// Every end code a PLC may answer with. Codes 0D and 21 use U+2019 as
// apostrophe, and 03 has no final full stop: users compare these texts with
// the PLC manual, so they stay as the manual has them.
const PlcErrorRow plcErrorTable[] = {
    {"00", "OK"},
    {"01", "Execution was not possible because the PLC is in RUN mode. Change the PLC mode."},
    {"02", "Execution was not possible because the PLC is in MONITOR mode. Change the PLC mode."},
    {"03", "Execution was not possible because PROM is mounted. Change the unit to RAM or EEPROM"},
    {"04", "Address overflow data overflow. Check the program."},
    {"0B", "Execution was not possible because the PC is in PROGRAM mode. Change the PC mode."},
    {"0C", "Execution was not possible because the PC is in DEBUG mode. Change the PC mode."},
    {"0D", "Execution was not possible because the Host Link Unit\u2019s keyswitch is set to LOCAL mode "
           "or because the command was sent to a C2000H CPU that was on standby. "
           "Change the mode or send the command to the active CPU."},
    {"10", "Parity error."},
    {"11", "Framing error stop bits not detected."},
    {"12", "Overrun the next command was received too soon."},
    {"13", "FCS error."},
    {"14", "Command format error."},
    {"15", "An incorrect data area designation was made for READ or WRITE."},
    {"16", "Instruction not found."},
    {"18", "Frame length error maximum length exceeded."},
    {"19", "Execution was not possible because of an unexecutable error clear, memory error, "
           "EEPROM write disabled, etc."},
    {"20", "I/O table generation was not possible, unrecognized Remote I/O Unit, word overflow, "
           "duplicated word allocation."},
    {"21", "An error occurred in the PC\u2019s CPU."},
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

// Indexed by SystemError. Spelling and blanks are part of the texts that the
// host shows to its users, so they stay exactly as they are.
const char *const systemErrorTable[] = {
    "OK",
    "No such memory address",
    "Starting word format error",
    "Data format error",
    "PLC memory area aready stored",
    "PLC memory area too long expected max 3 characters",
    "Type size exceeded",
    "Bit position unpecified",
    "Input data format.Insert digits only.",
    "Invalid boolean value",
    "Invalid hex value/format",
    "Invalid floating point value/format",
    "Data provided  invalid",
    "Address is invalid ",
    "check sum invalid/frame data loss",
    "too many characters expected 1 for mapping an area",
};

const char *const unknownSystemError = "Unknown error";

} // namespace

ErrorCodes::ErrorCodes()
{
    for (const PlcErrorRow &row : plcErrorTable)
        plcErrors.insert(QString::fromLatin1(row.code), QString::fromUtf8(row.message));
}

QString ErrorCodes::getPlcError(QString code)
{
    // The inserting look-up is deliberate: an unknown code is remembered with
    // an empty message, exactly as a later look-up of it will answer.
    return plcErrors[code];
}

QString ErrorCodes::getSystemError(int code) const
{
    const int count = int(sizeof(systemErrorTable) / sizeof(systemErrorTable[0]));
    if (code < 0 || code >= count)
        return QString::fromLatin1(unknownSystemError);
    return QString::fromLatin1(systemErrorTable[code]);
}
