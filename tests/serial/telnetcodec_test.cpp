// The Telnet codec byte by byte: the bytes are written out from RFC 854,
// 856, 1143 and 2217 by hand, not made by the codec.

#include "serial/telnetcodec.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// Unscoped with an unsigned char base, so the names convert to int and mix freely with numbers and
// characters in the lists given to b(). IAC starts a command, so a data byte of 255 travels as IAC
// IAC.
enum : unsigned char {
    SE = 240, NOP = 241, BRK = 243, GA = 249, SB = 250, WILL = 251, WONT = 252, DO = 253, DONT = 254, IAC = 255,
};
// Option numbers follow WILL, WONT, DO, DONT or SB. They are a separate set from the commands
// above, and small values such as 1 and 3 also appear inside subnegotiations as plain message
// codes or values.
enum : unsigned char { BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, COMPORT = 44 };

// Taking ints lets values above 127 be listed without a narrowing error; each is cut to one byte,
// so 0xc2 keeps its bit pattern. Appending byte by byte also keeps zeros, at which a QByteArray
// made from a string literal would end.
QByteArray b(std::initializer_list<int> bytes)
{
    QByteArray out;
    for (int byte : bytes)
        out.append(char(byte));
    return out;
}

using Setting = TelnetCodec::Setting;
using Acks = std::vector<std::pair<Setting, quint32>>;

// Data and replies grow with each piece of a stream, while acks are read from the codec once,
// after the last piece.
struct Received {
    QByteArray data;
    QByteArray replies;
    Acks acks;
};

// Asks for the settings in a fixed order and leaves out those without an answer. The vectors are
// compared element by element, so a row with several acks must list them in this same order.
Acks acksOf(const TelnetCodec &codec)
{
    Acks acks;
    for (Setting setting : {Setting::BaudRate, Setting::DataSize, Setting::Parity, Setting::StopSize}) {
        quint32 value = 0;
        if (codec.acknowledged(setting, &value))
            acks.emplace_back(setting, value);
    }
    return acks;
}

// Data of one read, decoded where it was read, as a line decodes it.
void receivePiece(TelnetCodec &codec, const QByteArray &piece, Received *got)
{
    QByteArray buffer = piece;
    // The return value is the count of data bytes left once commands are taken out, and only that
    // much of the buffer is kept. Replies go straight into the string shared by all pieces, so
    // they must be added to it, not replace it.
    const int length = codec.receive(buffer.constData(), buffer.size(), buffer.data(), &got->replies);
    got->data += buffer.left(length);
}

// Feeds the stream in the pieces given by the cut positions.
Received receiveInPieces(const QByteArray &stream, const std::vector<int> &cuts)
{
    TelnetCodec codec;
    // Puts the codec in the state of a client whose requests are out. The bytes returned are
    // dropped, so a row's replies hold only what the stream itself provokes.
    codec.opening();
    Received got;
    int from = 0;
    // Cuts are offsets into the whole stream and must ascend. A cut at 2 in five bytes gives
    // pieces of two and three; the rest after the last cut is fed below the loop, so an empty list
    // means one read.
    for (int cut : cuts) {
        receivePiece(codec, stream.mid(from, cut - from), &got);
        from = cut;
    }
    receivePiece(codec, stream.mid(from), &got);
    got.acks = acksOf(codec);
    return got;
}

void expectSame(const Received &got, const Received &want, const std::string &how)
{
    EXPECT_EQ(got.data, want.data) << how;
    EXPECT_EQ(got.replies, want.replies) << how;
    EXPECT_EQ(got.acks, want.acks) << how;
}

struct StreamRow {
    std::string name;
    QByteArray stream;
    QByteArray data;
    QByteArray replies;
    Acks acks;
};

// Setting answers carry the command's code plus 100: 101 answers 1, the baud rate, up to 104 for
// the stop size. A baud rate is four bytes, high byte first: 0x25, 0x80 is 37 * 256 + 128 = 9600.
// In the doubled IAC row, the first two of the three IACs are the value byte 255 and the third
// belongs to IAC SE.
const StreamRow streamRows[] = {
    {"FrameWithItsCr", "@00RD00ABCD1234*\r", "@00RD00ABCD1234*\r", {}, {}},
    {"CrNulAndCrLfAreBytes", b({'a', '\r', 0, '\r', '\n'}), b({'a', '\r', 0, '\r', '\n'}), {}, {}},
    {"DoubledIacIsOneByte", "@0" + b({IAC, IAC}) + "0RD", "@0" + b({IAC}) + "0RD", {}, {}},
    {"FourIacsAreTwoBytes", b({IAC, IAC, IAC, IAC}), b({IAC, IAC}), {}, {}},
    {"CommandsWithoutMeaningDropped", "a" + b({IAC, NOP}) + "b" + b({IAC, GA, IAC, BRK}) + "c", "abc", {}, {}},
    {"NegotiationAmidData", "a" + b({IAC, WILL, ECHO}) + "b", "ab", b({IAC, DONT, ECHO}), {}},
    {"BaudRateAnswer", "a" + b({IAC, SB, COMPORT, 101, 0, 0, 0x25, 0x80, IAC, SE}) + "b", "ab", {},
     {{Setting::BaudRate, 9600}}},
    {"AnswerWithDoubledIacInItsValue", b({IAC, SB, COMPORT, 101, 0, 0, 0, IAC, IAC, IAC, SE}) + "x", "x", {},
     {{Setting::BaudRate, 255}}},
    {"EveryLineSettingAnswered",
     b({IAC, SB, COMPORT, 102, 7, IAC, SE, IAC, SB, COMPORT, 103, 3, IAC, SE, IAC, SB, COMPORT, 104, 2, IAC, SE}),
     {}, {}, {{Setting::DataSize, 7}, {Setting::Parity, 3}, {Setting::StopSize, 2}}},
    {"LaterAnswerReplacesEarlier",
     b({IAC, SB, COMPORT, 102, 7, IAC, SE, IAC, SB, COMPORT, 102, 8, IAC, SE}), {}, {}, {{Setting::DataSize, 8}}},
    {"SubnegotiationWithoutSeEndsAtNextCommand", b({IAC, SB, COMPORT, 103, 2, IAC, NOP}) + "z", "z", {},
     {{Setting::Parity, 2}}},
    {"OtherOptionsSubnegotiationIgnored", b({IAC, SB, TTYPE, 1, IAC, SE}) + "q", "q", {}, {}},
    {"OtherComPortMessagesIgnored", b({IAC, SB, COMPORT, 107, 0x30, IAC, SE}) + "q", "q", {}, {}},
    {"AnswerOfWrongLengthIgnored", b({IAC, SB, COMPORT, 101, 0x25, 0x80, IAC, SE}) + "q", "q", {}, {}},
    {"OverlongSubnegotiationDroppedDataAfterKept",
     b({IAC, SB, COMPORT, 102}) + QByteArray(100, 'x') + b({IAC, SE}) + "@0", "@0", {}, {}},
};

class TelnetStream : public testing::TestWithParam<StreamRow>
{
};

// Whatever way the reads cut the stream, inside an IAC pair, a negotiation
// or a subnegotiation, what comes out is the same.
TEST_P(TelnetStream, SameOutcomeWhereverReadsCutTheStream)
{
    const StreamRow &row = GetParam();
    const Received want{row.data, row.replies, row.acks};
    expectSame(receiveInPieces(row.stream, {}), want, "in one read");
    // Starts at 1 and stops before the size so that neither piece is empty: a frame of 17 bytes is
    // tried with 16 cuts. Each try has a fresh codec, so no state leaks from one cut to the next.
    for (int cut = 1; cut < row.stream.size(); ++cut)
        expectSame(receiveInPieces(row.stream, {cut}), want, "cut at " + std::to_string(cut));
    // Every inner position as a cut makes each read one byte long, so whatever the codec knows of
    // an unfinished command has to survive from call to call.
    std::vector<int> everyByte;
    for (int cut = 1; cut < row.stream.size(); ++cut)
        everyByte.push_back(cut);
    expectSame(receiveInPieces(row.stream, everyByte), want, "byte by byte");
}

INSTANTIATE_TEST_SUITE_P(Rows, TelnetStream, testing::ValuesIn(streamRows), RowName());

TEST(TelnetEscape, EveryByteValueComesBackAsItWent)
{
    QByteArray all;
    for (int value = 0; value < 256; ++value)
        all.append(char(value));
    // Twice over, 512 bytes, so that 255 occurs both in the middle, followed by 0, and as the very
    // last byte. Each of the two is doubled, hence two bytes more on the wire and four IACs in it.
    all += all;
    QByteArray wire;
    TelnetCodec::appendEscaped(all, &wire);
    EXPECT_EQ(wire.size(), all.size() + 2);
    EXPECT_EQ(wire.count(char(IAC)), 4);
    // The first escaped pair lies at offsets 255 and 256, so these cuts fall before it, between
    // its halves and right after it.
    EXPECT_EQ(receiveInPieces(wire, {255, 256, 257}).data, all);
}

TEST(TelnetEscape, IacDoubledAndNothingElseTouched)
{
    const std::pair<QByteArray, QByteArray> rows[] = {
        {"@00RD0000000151*\r", "@00RD0000000151*\r"},
        {b({IAC}), b({IAC, IAC})},
        {b({'a', IAC, IAC, 'b'}), b({'a', IAC, IAC, IAC, IAC, 'b'})},
        {b({'\r', 0, IAC}), b({'\r', 0, IAC, IAC})},
        {{}, {}},
    };
    for (const auto &row : rows) {
        // Starts out filled to show that appendEscaped adds to its output and leaves what is there
        // alone, even for empty input.
        QByteArray out = "kept";
        TelnetCodec::appendEscaped(row.first, &out);
        EXPECT_EQ(out, "kept" + row.second);
    }
}

struct SettingRow {
    std::string name;
    Setting setting;
    quint32 value;
    QByteArray wire;
};

// The baud rate takes four bytes, the other settings one. 115200 is 0x0001c200, sent as 0, 1,
// 0xc2, 0. 0xff00 has a value byte equal to IAC, which must be doubled or the receiver would read
// it as the start of a command.
const SettingRow settingRows[] = {
    {"Baud9600", Setting::BaudRate, 9600, b({IAC, SB, COMPORT, 1, 0, 0, 0x25, 0x80, IAC, SE})},
    {"Baud115200", Setting::BaudRate, 115200, b({IAC, SB, COMPORT, 1, 0, 1, 0xc2, 0, IAC, SE})},
    {"BaudWithIacByte", Setting::BaudRate, 0xff00, b({IAC, SB, COMPORT, 1, 0, 0, IAC, IAC, 0, IAC, SE})},
    {"SevenDataBits", Setting::DataSize, 7, b({IAC, SB, COMPORT, 2, 7, IAC, SE})},
    {"EvenParity", Setting::Parity, TelnetCodec::ParityEven, b({IAC, SB, COMPORT, 3, 3, IAC, SE})},
    {"NoParity", Setting::Parity, TelnetCodec::ParityNone, b({IAC, SB, COMPORT, 3, 1, IAC, SE})},
    {"TwoStopBits", Setting::StopSize, TelnetCodec::StopTwo, b({IAC, SB, COMPORT, 4, 2, IAC, SE})},
};

class TelnetSetting : public testing::TestWithParam<SettingRow>
{
};

TEST_P(TelnetSetting, SentInNetworkOrderWithIacDoubled)
{
    EXPECT_EQ(TelnetCodec::settingCommand(GetParam().setting, GetParam().value), GetParam().wire);
}

INSTANTIATE_TEST_SUITE_P(Rows, TelnetSetting, testing::ValuesIn(settingRows), RowName());

TEST(TelnetOpening, AsksForBinaryBothWaysAndOffersComPort)
{
    TelnetCodec codec;
    EXPECT_EQ(codec.opening(), b({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, COMPORT}));
    // Requests alone settle nothing; that takes the server's answers.
    EXPECT_FALSE(codec.negotiationSettled());
    EXPECT_FALSE(codec.binaryAgreed());
}

struct NegotiationRow {
    std::string name;
    bool opened; // whether the client's opening went out first
    QByteArray server;
    QByteArray replies;
    // Needs both directions: in the rows where the server declines just one of them, binary counts
    // as refused, not agreed.
    bool binaryAgreed;
    bool binaryRefused;
    bool comPortAgreed;
    bool comPortRefused;
    // True once both binary directions and the COMPORT offer are answered, whether by consent or
    // refusal.
    bool settled;
};

// DO BINARY and DO COMPORT answer the client's two WILLs, and WILL BINARY answers its DO. Must
// stay defined above the table, whose initializers use it.
const QByteArray agreeAll = b({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT});

// A reply is due only when the server's command changes something the client has not already said:
// consent to an open request gets none, nor does its repetition, but a WONT after agreement gets
// one DONT. COMPORT is accepted in one direction only: DO COMPORT is agreed to, while WILL COMPORT
// is refused like an unknown option.
const NegotiationRow negotiationRows[] = {
    {"ServerAgreesToAll", true, agreeAll, {}, true, false, true, false, true},
    {"AgreementAskedAgainNotAnswered", true, agreeAll + agreeAll, {}, true, false, true, false, true},
    {"ServerAsksFirst", false, agreeAll, b({IAC, WILL, BINARY, IAC, DO, BINARY, IAC, WILL, COMPORT}), true, false,
     true, false, true},
    {"OtherOptionsRefused", true,
     b({IAC, WILL, SGA, IAC, WILL, ECHO, IAC, DO, TTYPE, IAC, DO, NAWS, IAC, WILL, COMPORT}),
     b({IAC, DONT, SGA, IAC, DONT, ECHO, IAC, WONT, TTYPE, IAC, WONT, NAWS, IAC, DONT, COMPORT}), false, false,
     false, false, false},
    {"OtherOptionsTurnedOffNotAnswered", true, b({IAC, WONT, ECHO, IAC, DONT, ECHO, IAC, DONT, SGA}), {}, false,
     false, false, false, false},
    {"TypicalServerOpening", true,
     b({IAC, WILL, SGA, IAC, WILL, ECHO, IAC, DONT, ECHO, IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT}),
     b({IAC, DONT, SGA, IAC, DONT, ECHO}), true, false, true, false, true},
    {"ServerWontSendBinary", true, b({IAC, WONT, BINARY, IAC, DO, BINARY, IAC, DO, COMPORT}), {}, false, true, true,
     false, true},
    {"ServerWontTakeBinary", true, b({IAC, DONT, BINARY, IAC, WILL, BINARY, IAC, DO, COMPORT}), {}, false, true,
     true, false, true},
    {"BinaryDroppedOnceAgreed", true, agreeAll + b({IAC, WONT, BINARY}), b({IAC, DONT, BINARY}), false, true, true,
     false, true},
    {"ComPortRefused", true, b({IAC, DO, BINARY, IAC, WILL, BINARY, IAC, DONT, COMPORT}), {}, true, false, false,
     true, true},
};

class TelnetNegotiation : public testing::TestWithParam<NegotiationRow>
{
};

TEST_P(TelnetNegotiation, AnswersOnlyWhatChangesAndTellsTheOutcome)
{
    const NegotiationRow &row = GetParam();
    TelnetCodec codec;
    // Decides how the same server bytes are read: after the opening, DO BINARY is an answer and
    // gets no reply; without it, it is a request and is answered with WILL BINARY.
    if (row.opened)
        codec.opening();
    QByteArray data(row.server.size(), '\0');
    QByteArray replies;
    // The server streams hold nothing but negotiation, so no data byte may come out; an output
    // buffer of the input's size is enough.
    EXPECT_EQ(codec.receive(row.server.constData(), row.server.size(), data.data(), &replies), 0);
    EXPECT_EQ(replies, row.replies);
    EXPECT_EQ(codec.binaryAgreed(), row.binaryAgreed);
    EXPECT_EQ(codec.binaryRefused(), row.binaryRefused);
    EXPECT_EQ(codec.comPortAgreed(), row.comPortAgreed);
    EXPECT_EQ(codec.comPortRefused(), row.comPortRefused);
    EXPECT_EQ(codec.negotiationSettled(), row.settled);
}

INSTANTIATE_TEST_SUITE_P(Rows, TelnetNegotiation, testing::ValuesIn(negotiationRows), RowName());

} // namespace
