#include "serial/telnetcodec.h"

#include <cstring>

namespace {

// RFC 854's command bytes, and the two options the client takes up.
constexpr unsigned char Iac = 255;
constexpr unsigned char Dont = 254;
constexpr unsigned char Do = 253;
constexpr unsigned char Wont = 252;
constexpr unsigned char Will = 251;
constexpr unsigned char Sb = 250;
constexpr unsigned char Se = 240;
constexpr unsigned char BinaryOption = 0;
constexpr unsigned char ComPortOption = 44;

// The longest subnegotiation kept. The server's answers to the settings are
// at most six bytes; a longer one (a signature text, say) is read to its end
// and dropped.
constexpr int MaxSubnegotiation = 64;
// A baud rate goes in four bytes, the other settings in one.
constexpr int BaudRateBytes = 4;

void appendCommand(unsigned char verb, unsigned char option, QByteArray *out)
{
    const char command[] = {char(Iac), char(verb), char(option)};
    out->append(command, sizeof command);
}

int valueBytes(TelnetCodec::Setting setting)
{
    return setting == TelnetCodec::Setting::BaudRate ? BaudRateBytes : 1;
}

} // namespace

QByteArray TelnetCodec::opening()
{
    QByteArray out;
    appendCommand(Will, BinaryOption, &out);
    appendCommand(Do, BinaryOption, &out);
    appendCommand(Will, ComPortOption, &out);
    serverBinary = OptionState::WantYes;
    clientBinary = OptionState::WantYes;
    clientComPort = OptionState::WantYes;
    return out;
}

int TelnetCodec::receive(const char *bytes, int length, char *data, QByteArray *replies)
{
    const char *end = bytes + length;
    int dataLength = 0;
    while (bytes < end) {
        if (readState == ReadState::Data) {
            // Data comes in runs between commands: each run is moved whole.
            const void *iac = std::memchr(bytes, Iac, size_t(end - bytes));
            const char *runEnd = iac ? static_cast<const char *>(iac) : end;
            // Decoding in place moves nothing until the first command.
            if (data + dataLength != bytes)
                std::memmove(data + dataLength, bytes, size_t(runEnd - bytes));
            dataLength += int(runEnd - bytes);
            bytes = runEnd;
            if (bytes == end)
                break;
            readState = ReadState::Iac;
            ++bytes;
            continue;
        }
        const unsigned char byte = static_cast<unsigned char>(*bytes++);
        switch (readState) {
        case ReadState::Iac:
            if (byte == Iac) {
                data[dataLength++] = char(Iac);
                readState = ReadState::Data;
            } else {
                readCommand(byte);
            }
            break;
        case ReadState::Verb:
            negotiate(verb, byte, replies);
            readState = ReadState::Data;
            break;
        case ReadState::Subnegotiation:
            if (byte == Iac)
                readState = ReadState::SubnegotiationIac;
            else
                collectSubnegotiation(byte);
            break;
        case ReadState::SubnegotiationIac:
            if (byte == Iac) {
                collectSubnegotiation(byte);
                readState = ReadState::Subnegotiation;
            } else {
                // Without its SE a subnegotiation ends at the next command,
                // so that a server's slip does not swallow the stream.
                finishSubnegotiation();
                if (byte != Se)
                    readCommand(byte);
                else
                    readState = ReadState::Data;
            }
            break;
        case ReadState::Data:
            break;
        }
    }
    return dataLength;
}

void TelnetCodec::readCommand(unsigned char byte)
{
    if (byte >= Will && byte <= Dont) {
        verb = byte;
        readState = ReadState::Verb;
    } else if (byte == Sb) {
        subnegotiation.clear();
        subnegotiationTooLong = false;
        readState = ReadState::Subnegotiation;
    } else {
        // NOP, GA, BREAK and the like mean nothing on a serial line.
        readState = ReadState::Data;
    }
}

TelnetCodec::OptionState *TelnetCodec::serverState(unsigned char option)
{
    return option == BinaryOption ? &serverBinary : nullptr;
}

TelnetCodec::OptionState *TelnetCodec::clientState(unsigned char option)
{
    if (option == BinaryOption)
        return &clientBinary;
    if (option == ComPortOption)
        return &clientComPort;
    return nullptr;
}

// RFC 1143: a request is answered only when it changes an option's state, so
// that two sides never answer each other's answers for ever. An option the
// client has no use for is refused each time it is asked, and never answered
// when the server turns it off.
void TelnetCodec::negotiate(unsigned char verb, unsigned char option, QByteArray *replies)
{
    const bool serverSide = verb == Will || verb == Wont;
    const bool enable = verb == Will || verb == Do;
    OptionState *state = serverSide ? serverState(option) : clientState(option);
    const unsigned char agree = serverSide ? Do : Will;
    const unsigned char refuse = serverSide ? Dont : Wont;
    if (!state) {
        if (enable)
            appendCommand(refuse, option, replies);
        return;
    }
    const OptionState was = *state;
    if (enable) {
        if (was == OptionState::No)
            appendCommand(agree, option, replies);
        *state = OptionState::Yes;
        return;
    }
    if (was == OptionState::No)
        return;
    if (was == OptionState::Yes)
        appendCommand(refuse, option, replies);
    *state = OptionState::No;
    if (option == BinaryOption)
        binaryWasRefused = true;
    else
        comPortWasRefused = true;
}

void TelnetCodec::collectSubnegotiation(unsigned char byte)
{
    if (subnegotiation.size() < MaxSubnegotiation)
        subnegotiation.append(char(byte));
    else
        subnegotiationTooLong = true;
}

void TelnetCodec::finishSubnegotiation()
{
    if (subnegotiationTooLong || subnegotiation.size() < 2
        || static_cast<unsigned char>(subnegotiation[0]) != ComPortOption)
        return;
    const int code = static_cast<unsigned char>(subnegotiation[1]) - AnswerOffset;
    if (code < int(Setting::BaudRate) || code > int(Setting::StopSize))
        return;
    const Setting setting = Setting(code);
    if (subnegotiation.size() != 2 + valueBytes(setting))
        return;
    quint32 value = 0;
    for (int i = 2; i < subnegotiation.size(); ++i)
        value = value << 8 | static_cast<unsigned char>(subnegotiation[i]);
    acknowledgements[code - 1] = {true, value};
}

void TelnetCodec::appendEscaped(const QByteArray &data, QByteArray *out)
{
    const char *bytes = data.constData();
    const char *end = bytes + data.size();
    while (bytes < end) {
        const void *iac = std::memchr(bytes, Iac, size_t(end - bytes));
        const char *runEnd = iac ? static_cast<const char *>(iac) + 1 : end;
        out->append(bytes, int(runEnd - bytes));
        if (iac)
            out->append(char(Iac));
        bytes = runEnd;
    }
}

QByteArray TelnetCodec::settingCommand(Setting setting, quint32 value)
{
    QByteArray body;
    body.append(char(ComPortOption));
    body.append(char(setting));
    for (int shift = 8 * (valueBytes(setting) - 1); shift >= 0; shift -= 8)
        body.append(char(value >> shift & 0xff));
    QByteArray out;
    out.append(char(Iac));
    out.append(char(Sb));
    appendEscaped(body, &out);
    out.append(char(Iac));
    out.append(char(Se));
    return out;
}

bool TelnetCodec::binaryAgreed() const
{
    return serverBinary == OptionState::Yes && clientBinary == OptionState::Yes;
}

bool TelnetCodec::binaryRefused() const
{
    return binaryWasRefused;
}

bool TelnetCodec::comPortAgreed() const
{
    return clientComPort == OptionState::Yes;
}

bool TelnetCodec::comPortRefused() const
{
    return comPortWasRefused;
}

bool TelnetCodec::negotiationSettled() const
{
    return serverBinary != OptionState::WantYes && clientBinary != OptionState::WantYes
        && clientComPort != OptionState::WantYes;
}

bool TelnetCodec::acknowledged(Setting setting, quint32 *value) const
{
    const int index = int(setting) - 1;
    if (index < 0 || index >= SettingCount || !acknowledgements[index].seen)
        return false;
    *value = acknowledgements[index].value;
    return true;
}
