#include "protocol/commandhandler.h"
#include "systemerror/systemerror.h"
#include "tests/protocol/testsupport.h"

#include <limits>

namespace protocol_test {

struct FcsRow {
    const char *name;
    const char *text;
    const char *fcs;
};

class FcsVectors : public testing::TestWithParam<FcsRow> {};

TEST_P(FcsVectors, XorOfAllCharactersAsTwoUpperCaseDigits)
{
    const CommandHandler handler;
    EXPECT_EQ(handler.hexFcsOf(QByteArray(GetParam().text)), QByteArray(GetParam().fcs));
}

INSTANTIATE_TEST_SUITE_P(CommandHandler, FcsVectors, testing::Values(
    FcsRow{"ReadOneWord", "@00RD01000001", "56"},
    FcsRow{"ReadTwoWords", "@00RD01000002", "55"},
    FcsRow{"WriteTwoWords", "@00WD010056781234", "5A"},
    FcsRow{"AnswerWithData", "@00RD0056781234", "5E"},
    FcsRow{"WriteAnswer", "@00WD00", "53"},
    FcsRow{"ErrorAnswer", "@00RD13", "54"},
    FcsRow{"LeadingZeroKept", "@O", "0F"},
    FcsRow{"Empty", "", "00"},
    FcsRow{"OneCharacter", "@", "40"},
    FcsRow{"Latin1CodeNotUtf8Bytes", "\xc3\xa9", "E9"},
    FcsRow{"NoLatin1FormCountsAsQuestionMark", "\xe2\x82\xac", "3F"}), RowName());

struct EncodeRow {
    const char *name;
    int unit;
    const char *address;
    int kind;
    const char *text;
    const char *frame; // with FCS, without terminator
};

class EncodeFrames : public testing::TestWithParam<EncodeRow> {};

TEST_P(EncodeFrames, BuildsWholeFrameAndLeavesTextAlone)
{
    const EncodeRow &row = GetParam();
    CommandHandler handler;
    QByteArray text(row.text);
    QByteArray frame("left over from an earlier command");

    EXPECT_EQ(handler.encodeCommand(row.unit, QString::fromLatin1(row.address), row.kind, &text, &frame), Ok);
    EXPECT_EQ(frame, framed(row.frame));
    EXPECT_EQ(text, QByteArray(row.text));
}

INSTANTIATE_TEST_SUITE_P(CommandHandler, EncodeFrames, testing::Values(
    EncodeRow{"ReadUnit0", 0, "D0100", 0, "1", "@00RD0100000156"},
    EncodeRow{"ReadUnit5", 5, "D0100", 0, "1", "@05RD0100000153"},
    EncodeRow{"ReadUnit31", 31, "H0010", 0, "1", "@31RH0010000158"},
    EncodeRow{"ReadFourWords", 0, "D0100", 0, "4", "@00RD0100000453"},
    EncodeRow{"ReadCountNotANumberIsZero", 0, "D0100", 0, "", "@00RD0100000057"},
    EncodeRow{"ReadCountOfTwoDigits", 0, "D0100", 0, "12", "@00RD0100001254"},
    EncodeRow{"ReadCountWithLetterIsZero", 0, "D0100", 0, "3x", "@00RD0100000057"},
    EncodeRow{"ReadCountWithSign", 0, "D0100", 0, "+3", "@00RD0100000354"},
    EncodeRow{"ReadUnitWiderThanItsField", 123, "D0100", 0, "1", "@123RD0100000166"},
    EncodeRow{"WriteOneWord", 0, "D0100", 1, "FFFE", "@00WD0100FFFE51"},
    EncodeRow{"WriteTwoWordsLowWordFirst", 0, "D0100", 1, "12345678", "@00WD010056781234" "5A"},
    EncodeRow{"WriteFourWordsReversed", 0, "D0100", 1, "0000111122223333", "@00WD0100333322221111000052"},
    EncodeRow{"WriteLowerCaseSentUpper", 0, "D0100", 1, "ab12", "@00WD0100AB1252"},
    EncodeRow{"WriteShortGroupGoesFirst", 0, "D0100", 1, "12345", "@00WD01005123463"},
    // Outside ASCII a frame is UTF-8 and its FCS goes by the characters.
    EncodeRow{"AddressOutsideAsciiAsUtf8", 0, "\xe9" "0100", 0, "1", "@00R\xc3\xa9" "01000001FB"},
    EncodeRow{"DataOutsideAsciiUpperCasedAsText", 0, "D0100", 1, "\xc3\xa9", "@00WD0100\xc3\x89" "9B"},
    EncodeRow{"DataWithoutLatin1FormCountsAsQuestionMark", 0, "D0100", 1, "\xe2\x82\xac", "@00WD0100\xe2\x82\xac" "6D"}), RowName());

// The unit and the word count are zero-filled decimal fields, a sign first,
// as QString::arg pads them, whatever the number.
TEST(EncodeFields, UnitAndWordCountPaddedAsArgPadsThem)
{
    const int units[] = {std::numeric_limits<int>::min(), -12345, -5, -1, 0, 7, 99, 100, 123456,
                         std::numeric_limits<int>::max()};
    const char *const counts[] = {"-2147483648", "-123", "-3", "0", "1", "12345"};
    const auto padded = [](int number, int width) {
        return QString::fromLatin1("%1").arg(number, width, 10, QLatin1Char('0')).toLatin1();
    };
    CommandHandler handler;
    for (const int unit : units) {
        for (const char *count : counts) {
            SCOPED_TRACE(testing::Message() << "unit " << unit << ", count " << count);
            QByteArray text(count);
            QByteArray frame;
            ASSERT_EQ(handler.encodeCommand(unit, QStringLiteral("D0100"), 0, &text, &frame), Ok);
            const QByteArray fields = "@" + padded(unit, 2) + "RD0100" + padded(text.toInt(), 4);
            EXPECT_EQ(frame.left(frame.size() - 4), fields);
        }
    }
}

struct DecodeRow {
    const char *name;
    QByteArray answer;
    int result;
    const char *endCode; // expected only on Ok
    QByteArray data;     // expected only on Ok and a known header
};

class DecodeAnswers : public testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeAnswers, EndCodeAndDataOrUntouched)
{
    const DecodeRow &row = GetParam();
    CommandHandler handler;
    QByteArray answer = row.answer;
    QString endCode = QStringLiteral("untouched");

    ASSERT_EQ(handler.decodeResponse(&answer, &endCode), row.result);
    if (row.result == Ok) {
        EXPECT_EQ(endCode, QString::fromLatin1(row.endCode));
        EXPECT_EQ(answer, row.data);
    } else {
        EXPECT_EQ(endCode, QStringLiteral("untouched"));
        EXPECT_EQ(answer, row.answer);
    }
}

INSTANTIATE_TEST_SUITE_P(CommandHandler, DecodeAnswers, testing::Values(
    DecodeRow{"TwoWordsHighestFirst", framed("@00RD0056781234" "5E"), Ok, "00", "12345678"},
    DecodeRow{"ThreeWordsReversed", framed("@00RD0011112222333356"), Ok, "00", "333322221111"},
    DecodeRow{"ErrorAnswerNoData", framed("@00RD1354"), Ok, "13", ""},
    DecodeRow{"WriteAnswerNoData", framed("@00WD0053"), Ok, "00", ""},
    DecodeRow{"OddDataShortGroupFirst", framed("@00RD00ABC16"), Ok, "00", "ABC"},
    DecodeRow{"NonHexDataPassedOn", framed("@00RD00XYZW5A"), Ok, "00", "XYZW"},
    DecodeRow{"NonAsciiFcsOverLatin1Codes", framed("@00RD00\xc3\xa9" "BF"), Ok, "00", "\xc3\xa9"},
    DecodeRow{"UnknownHeaderAnswer", framed("@00IC4A"), Ok, "16", framed("@00IC4A")},
    DecodeRow{"WrongFcs", framed("@00RD0056781234" "5F"), ChecksumInvalid, "", ""},
    DecodeRow{"LowerCaseFcs", framed("@00RD0056781234" "5e"), ChecksumInvalid, "", ""},
    DecodeRow{"Empty", QByteArray(), ChecksumInvalid, "", ""},
    DecodeRow{"NoTerminator", QByteArray("@00RD0056781234" "5E"), ChecksumInvalid, "", ""},
    DecodeRow{"LineFeedTerminator", QByteArray("@00RD0056781234" "5E*\n"), ChecksumInvalid, "", ""},
    DecodeRow{"TerminatorOnly", QByteArray("*\r"), ChecksumInvalid, "", ""},
    DecodeRow{"NoHeaderButFcsMatches", framed("@00R12"), ChecksumInvalid, "", ""},
    DecodeRow{"NoEndCodeButFcsMatches", framed("@00RD56"), ChecksumInvalid, "", ""},
    DecodeRow{"HalfEndCodeButFcsMatches", framed("@00RD0" "66"), ChecksumInvalid, "", ""},
    DecodeRow{"UnknownHeaderWrongFcs", framed("@00IC4B"), ChecksumInvalid, "", ""},
    // Noise that cancels out of the FCS must not shift the fields: an area
    // error answer would read as "00", data as a different value.
    DecodeRow{"NoiseBeforeStartCancellingOut", framed("ABAB@00WD15" "57"), ChecksumInvalid, "", ""},
    DecodeRow{"StartCharacterRepeated", framed("@@@@@00RD0056781234" "5E"), ChecksumInvalid, "", ""},
    DecodeRow{"StartCharacterInData", framed("@00RD00@@12" "55"), ChecksumInvalid, "", ""},
    // A status message is the PLC's own text, and may hold the start character.
    DecodeRow{"StartCharacterInStatusMessage", framed("@00MS000300PUMP@2 OVERLOAD 3F"), Ok, "00",
              "OAD VERL@2 OPUMP0300"}), RowName());

struct FrameStartRow {
    const char *name;
    QByteArray received;
    int start;
};

class FrameStart : public testing::TestWithParam<FrameStartRow> {};

// Where a frame that came off the line begins: noise before a frame may
// hold a start character, and so may a status message inside one.
TEST_P(FrameStart, FirstStartFromWhichTheFramePassesElseTheLast)
{
    CommandHandler handler;
    EXPECT_EQ(handler.frameStartIn(GetParam().received), GetParam().start);
}

INSTANTIATE_TEST_SUITE_P(CommandHandler, FrameStart, testing::Values(
    FrameStartRow{"Alone", framed("@00RD00123452"), 0},
    FrameStartRow{"StatusMessageWithStart", framed("@00MS000300PUMP@2 OVERLOAD 3F"), 0},
    FrameStartRow{"NoiseBefore", "X" + framed("@00RD00123452"), 1},
    FrameStartRow{"NoiseWithStartBefore", "@1" + framed("@00RD00123452"), 2},
    FrameStartRow{"StartsThatCancelOut", "@@" + framed("@00RD00123452"), 2},
    FrameStartRow{"BrokenFrameBefore", "@00RD0012" + framed("@00RD00123452"), 9},
    FrameStartRow{"DelimitedFirstFrame", QByteArray("X@00RD00123452\r"), 1},
    FrameStartRow{"NoStart", QByteArray("0012*\r"), -1}), RowName());

// The FCS error is the one end code that makes an answer worth asking again.
TEST(EndCodes, OnlyTheFcsErrorIsOne)
{
    EXPECT_TRUE(CommandHandler::isFcsError(CommandHandler::fcsError()));
    for (const char *other : {"00", "31", "1", "130", "", "14"})
        EXPECT_FALSE(CommandHandler::isFcsError(QString::fromLatin1(other))) << other;
}

} // namespace protocol_test
