// CommandHandler as documented: its three members, the FCS of a text, and
// the frames it builds and strips.

#include "protocol/commandhandler.h"
#include "systemerror/systemerror.h"

#include "interfacetest.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

EXPECT_MEMBER(char, CommandHandler, frameStart);
EXPECT_MEMBER(QString, CommandHandler, frameEnd);
EXPECT_MEMBER(QList<QString>, CommandHandler, commandLetters);
static_assert(std::is_default_constructible<CommandHandler>::value, "CommandHandler()");
EXPECT_TYPE(int, an<CommandHandler>().encodeCommand(an<int>(), an<QString>(), an<int>(), an<QByteArray *>(),
                                                      an<QByteArray *>()));
EXPECT_TYPE(int, an<CommandHandler>().decodeResponse(an<QByteArray *>(), an<QString *>()));
EXPECT_TYPE(QString, an<CommandHandler>().getHexFCS(an<QString>()));
// A text written in place, as a caller writes it, is no ambiguous call.
EXPECT_TYPE(QString, an<CommandHandler>().getHexFCS("@O"));

TEST(CommandHandlerMembers, AreTheFrameCharactersAndTheDirectionLetters)
{
    const CommandHandler handler;
    EXPECT_EQ(handler.frameStart, '@');
    EXPECT_EQ(handler.frameEnd, QStringLiteral("*\r"));
    EXPECT_EQ(handler.frameEnd.at(1).unicode(), 0x0D);
    EXPECT_EQ(handler.commandLetters, QList<QString>({QStringLiteral("R"), QStringLiteral("W")}));
    EXPECT_TRUE(inOrder(handler.frameStart, handler.frameEnd, handler.commandLetters));
}

struct FcsRow {
    const char *text;
    const char *fcs; // from the documentation's examples
};

// The documented examples: frames without their FCS and terminator.
const FcsRow documentedFcs[] = {
    {"@00RD01000001", "56"},     {"@00RD01000002", "55"}, {"@00WD010056781234", "5A"},
    {"@00RD0056781234", "5E"},   {"@00WD00", "53"},       {"@00RD13", "54"},
    {"@O", "0F"},
};

TEST(GetHexFcs, GivesTheDocumentedExamples)
{
    const CommandHandler handler;
    for (const FcsRow &row : documentedFcs) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(handler.getHexFCS(QString::fromLatin1(row.text)), QString::fromLatin1(row.fcs));
        EXPECT_EQ(fcsOf(row.text), QByteArray(row.fcs)); // the suites' own FCS agrees
    }
}

TEST(GetHexFcs, IsTheXorOfTheCharactersForAnyText)
{
    const CommandHandler handler;
    const char *const texts[] = {"@00RD0100000156", "@31WH00100001FFFF", "@05MS", "@00TS0123ABCD", "@", "*\r"};
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(handler.getHexFCS(QString::fromLatin1(text)), QString::fromLatin1(fcsOf(text)));
    }
    // Two digits always, the leading zero kept; the call as it is written.
    EXPECT_EQ(handler.getHexFCS("@O"), QStringLiteral("0F"));
    EXPECT_EQ(handler.getHexFCS(QString()), QStringLiteral("00"));
    // A character's Latin-1 code counts, not its UTF-8 bytes.
    EXPECT_EQ(handler.getHexFCS(QString(QChar(0xE9))), QStringLiteral("E9"));
}

struct EncodeRow {
    const char *name;
    int unit;
    const char *address;
    int kind;
    const char *text;
    const char *frameText; // without FCS and terminator
};

const EncodeRow encodeRows[] = {
    {"ReadOneWord", 0, "D0100", 0, "1", "@00RD01000001"},
    {"ReadTwoWords", 0, "D0100", 0, "2", "@00RD01000002"},
    {"ReadFourWords", 0, "D0100", 0, "4", "@00RD01000004"},
    {"UnitFive", 5, "D0100", 0, "1", "@05RD01000001"},
    {"Unit31", 31, "D0100", 0, "1", "@31RD01000001"},
    {"WriteTwoWordsLowWordFirst", 0, "D0100", 1, "12345678", "@00WD010056781234"},
    {"WriteFourWords", 0, "D0100", 1, "0000111122223333", "@00WD01003333222211110000"},
    {"WriteInUpperCase", 0, "D0100", 1, "ab12", "@00WD0100AB12"},
};

TEST(EncodeCommand, BuildsTheWholeFrameAndLeavesTheTextAlone)
{
    CommandHandler handler;
    for (const EncodeRow &row : encodeRows) {
        SCOPED_TRACE(row.name);
        QByteArray text(row.text);
        QByteArray frame("left over");
        EXPECT_EQ(handler.encodeCommand(row.unit, QString::fromLatin1(row.address), row.kind, &text, &frame), Ok);
        EXPECT_EQ(frame, sealed(row.frameText));
        EXPECT_EQ(text, QByteArray(row.text));
    }
    // The complete frame of the first documented example.
    QByteArray text("1");
    QByteArray frame;
    handler.encodeCommand(0, QStringLiteral("D0100"), 0, &text, &frame);
    EXPECT_EQ(frame, QByteArray("@00RD0100000156*\r"));
}

TEST(DecodeResponse, TakesTheEndCodeAndTheDataWordsHighestAddressFirst)
{
    const CommandHandler handler;
    QByteArray answer = sealed("@00RD0056781234");
    QString endCode;
    EXPECT_EQ(handler.decodeResponse(&answer, &endCode), Ok);
    EXPECT_EQ(endCode, QStringLiteral("00"));
    EXPECT_EQ(answer, QByteArray("12345678"));

    answer = sealed("@00RD13");
    EXPECT_EQ(handler.decodeResponse(&answer, &endCode), Ok);
    EXPECT_EQ(endCode, QStringLiteral("13"));
    EXPECT_EQ(answer, QByteArray());
}

TEST(DecodeResponse, RefusesAFrameWhoseFcsDoesNotMatchAndChangesNothing)
{
    const CommandHandler handler;
    const QByteArray wrong = QByteArray("@00RD0056781234") + "5F*\r";
    QByteArray answer = wrong;
    QString endCode = QStringLiteral("untouched");
    EXPECT_EQ(handler.decodeResponse(&answer, &endCode), ChecksumInvalid);
    EXPECT_EQ(answer, wrong);
    EXPECT_EQ(endCode, QStringLiteral("untouched"));

    QByteArray empty;
    EXPECT_EQ(handler.decodeResponse(&empty, &endCode), ChecksumInvalid);
    EXPECT_EQ(empty, QByteArray());
}

} // namespace
