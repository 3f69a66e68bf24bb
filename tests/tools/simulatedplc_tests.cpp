#include "tools/simulatedplc.h"

#include "tests/support/clientline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

// Every frame below carries an FCS worked out by hand (XOR of the characters
// from "@" up to the FCS), never by the simulator.

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The line's speed as a bystander sees it, once it is the one asked for.
// The bystander holds the line only for each look, as a client would.
bool waitForSpeed(const QString &path, speed_t speed, int timeoutMs)
{
    const Clock::time_point start = Clock::now();
    for (;;) {
        const int probe = ::open(path.toUtf8().constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios settings;
        const bool reached = probe >= 0 && tcgetattr(probe, &settings) == 0 && cfgetospeed(&settings) == speed;
        if (probe >= 0)
            ::close(probe);
        if (reached)
            return true;
        if (probe < 0 || msSince(start) >= timeoutMs)
            return false;
        usleep(2000);
    }
}

class SimulatedPlcTest : public ::testing::Test
{
protected:
    void SetUp() override { startAs(0); }

    void startAs(int unit, ClientLine::Settings settings = ClientLine::MakeRaw)
    {
        line.reset();
        plc = std::make_unique<SimulatedPlc>(unit);
        ASSERT_TRUE(plc->start()) << plc->errorText().toStdString();
        reopen(settings);
    }

    void reopen(ClientLine::Settings settings)
    {
        line.reset();
        line = std::make_unique<ClientLine>(plc->devicePath(), settings);
        ASSERT_TRUE(line->isOpen());
    }

    QByteArray exchange(const QByteArray &command)
    {
        EXPECT_TRUE(line->send(command));
        return line->receive();
    }

    std::unique_ptr<SimulatedPlc> plc;
    std::unique_ptr<ClientLine> line;
};

TEST_F(SimulatedPlcTest, ReadAnswersWordsBeginningWordFirst)
{
    plc->setWord('D', 100, 0x5678);
    plc->setWord('D', 101, 0x1234);

    EXPECT_EQ(exchange("@00RD0100000255*\r"), QByteArray("@00RD00567812345E*\r"));
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD0056785A*\r"));
}

struct AreaRow {
    const char *name;
    char area;
    int wordNo;
    std::vector<quint16> words;
    QByteArray write;
    QByteArray writeAnswer;
    QByteArray read;
    QByteArray readAnswer;
};

const std::vector<AreaRow> &areaRows()
{
    static const std::vector<AreaRow> rows = {
        {"DM two words", 'D', 100, {0x5678, 0x1234},
         "@00WD0100567812345A*\r", "@00WD0053*\r", "@00RD0100000255*\r", "@00RD00567812345E*\r"},
        {"HR one word", 'H', 5, {0xABCD},
         "@00WH0005ABCD5E*\r", "@00WH005F*\r", "@00RH000500015E*\r", "@00RH00ABCD5E*\r"},
        {"AR through RJ and WJ", 'A', 10, {0xFFFF, 0x0001},
         "@00WJ0010FFFF00015D*\r", "@00WJ005D*\r", "@00RJ001000025B*\r", "@00RJ00FFFF000159*\r"},
        {"TC through RC and WC", 'T', 7, {0x0123},
         "@00WC0007012353*\r", "@00WC0054*\r", "@00RC0007000157*\r", "@00RC00012351*\r"},
        {"% up to word 9999", '%', 9998, {0x0001, 0x0002},
         "@00W%99980001000230*\r", "@00W%0032*\r", "@00R%9998000234*\r", "@00R%000001000234*\r"},
        {"# word 0", '#', 0, {0x0042},
         "@00W#0000004232*\r", "@00W#0034*\r", "@00R#0000000130*\r", "@00R#00004237*\r"},
    };
    return rows;
}

TEST_F(SimulatedPlcTest, WriteThenReadBackPerArea)
{
    for (const AreaRow &row : areaRows()) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.write), row.writeAnswer);
        for (size_t i = 0; i < row.words.size(); ++i)
            EXPECT_EQ(plc->word(row.area, row.wordNo + int(i)), row.words[i]) << "word " << i;
        EXPECT_EQ(exchange(row.read), row.readAnswer);
    }
    // Each area has its own words: no write showed up in another area.
    for (const AreaRow &row : areaRows()) {
        for (const AreaRow &other : areaRows()) {
            if (other.area == row.area)
                continue;
            EXPECT_EQ(plc->word(other.area, row.wordNo), 0) << row.name << " in " << other.area;
        }
    }
}

// Headers no real PLC has are answered as a real one answers them.
TEST_F(SimulatedPlcTest, HeadersARealPlcDoesNotKnowAreAnsweredIC)
{
    plc->setWord('A', 10, 0x1234);
    const std::vector<QByteArray> unknown = {
        "@00RA0010000153*\r", "@00RT0010000146*\r", "@00RX001000014A*\r", "@00RI001000015B*\r",
        "@00WA0010000156*\r", "@00WT0010000143*\r", "@00WX001000014F*\r", "@00WI001000015E*\r",
    };
    for (const QByteArray &command : unknown) {
        SCOPED_TRACE(command.constData());
        EXPECT_EQ(exchange(command), QByteArray("@00IC4A*\r"));
    }
    EXPECT_EQ(plc->word('A', 10), 0x1234);
}

struct RefusalRow {
    const char *name;
    QByteArray command;
    QByteArray answer;
};

TEST_F(SimulatedPlcTest, RefusesBadCommandsWithTheirEndCodes)
{
    const std::vector<RefusalRow> rows = {
        {"FCS wrong", "@00RD0100000157*\r", "@00RD1354*\r"},
        {"FCS in lower case", "@00WD0100567812345a*\r", "@00WD1351*\r"},
        {"read count of three digits", "@00RD010000166*\r", "@00RD1453*\r"},
        {"letter in the beginning word", "@00RD01A0000127*\r", "@00RD1453*\r"},
        {"read of zero words", "@00RD0100000057*\r", "@00RD1453*\r"},
        {"write data not whole words", "@00WD010012362*\r", "@00WD1456*\r"},
        {"write data in lower case", "@00WD0100abcd56*\r", "@00WD1456*\r"},
        {"write without data", "@00WD010052*\r", "@00WD1456*\r"},
        {"unknown area designator", "@00RQ0100000143*\r", "@00RQ1547*\r"},
        {"read past word 9999", "@00RD9999000254*\r", "@00RD1552*\r"},
        {"write past word 9999", "@00WD9999123456785B*\r", "@00WD1557*\r"},
        {"unknown header", "@00XD010000015C*\r", "@00IC4A*\r"},
        {"no room for a header", "@0040*\r", "@00IC4A*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.command), row.answer);
    }
    EXPECT_EQ(plc->word('D', 100), 0);
    EXPECT_EQ(plc->word('D', 101), 0);
    EXPECT_EQ(plc->word('D', 9999), 0);
}

// EM: the bank in two hex digits before the first word, banks 00 to 0C as a
// CS/CJ CPU has them, each with words of its own.
TEST_F(SimulatedPlcTest, EmBanksHoldTheirOwnWordsAndABankBeyondCIsMissing)
{
    const std::vector<RefusalRow> rows = {
        {"write bank 0", "@00WE000100111153*\r", "@00WE0052*\r"},
        {"write bank C", "@00WE0C0100222220*\r", "@00WE0052*\r"},
        {"read bank 0", "@00RE000100000157*\r", "@00RE00111157*\r"},
        {"read bank C", "@00RE0C0100000124*\r", "@00RE00222257*\r"},
        {"read bank D, which it lacks", "@00RE0D0100000123*\r", "@00RE1553*\r"},
        {"write bank D", "@00WE0D0100333327*\r", "@00WE1556*\r"},
        {"read past word 9999 of its bank", "@00RE0C9999000226*\r", "@00RE1553*\r"},
        {"bank in lower case", "@00RE0c0100000104*\r", "@00RE1452*\r"},
        {"bank not hex", "@00RE0G0100000120*\r", "@00RE1452*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.command), row.answer);
    }
    EXPECT_EQ(plc->word('E', 100, 0), 0x1111);
    EXPECT_EQ(plc->word('E', 100, 0xC), 0x2222);
    EXPECT_EQ(plc->word('E', 100, 0xD), 0);
    EXPECT_EQ(plc->word('D', 100), 0);
}

// The test command hands its text back as it came; it is refused only as a
// PLC refuses it.
TEST_F(SimulatedPlcTest, TestCommandSendsItsTextBack)
{
    const QByteArray longest = "@00TS" + QByteArray("AB").repeated(61) + "44*\r";
    const std::vector<RefusalRow> rows = {
        {"text with spaces and punctuation", "@00TSHELLO, PLC 4270*\r", "@00TSHELLO, PLC 4270*\r"},
        {"no text", "@00TS47*\r", "@00TS47*\r"},
        {"122 characters, a frame of 131", longest, longest},
        {"123 characters", "@00TS" + QByteArray("AB").repeated(61) + "C07*\r", "@00TS184E*\r"},
        {"FCS wrong", "@00TSHELLO, PLC 4271*\r", "@00TS1345*\r"},
        {"a control character", "@00TSBAD\tTAB5E*\r", "@00TS1442*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.command), row.answer);
    }
}

TEST_F(SimulatedPlcTest, UnitWithoutTheTestCommandAnswersIC)
{
    plc->setTestCommand(false);
    EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00IC4A*\r"));
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
}

// Not even a standing end code gets an abort or an initialize answered.
TEST_F(SimulatedPlcTest, AbortAndInitializeGetNoAnswer)
{
    SimulatedPlc::Behaviour refusing;
    refusing.endCode = "01";
    plc->setBehaviour(refusing);

    ASSERT_TRUE(line->send("@00XZ42*\r@00XZ43*\r**\r"));
    ASSERT_TRUE(plc->waitForCommands(3, 2000));
    EXPECT_EQ(plc->commands(), (QList<QByteArray>{"@00XZ42*\r", "@00XZ43*\r", "**\r"}));
    // Had any of them been answered, its answer would come first.
    EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00TS0146*\r"));
}

TEST_F(SimulatedPlcTest, FindsFramesInTheByteStream)
{
    // Noise, an abandoned start, a frame in two writes and a second frame
    // right behind it: two answers, in order, and only the frames recorded.
    ASSERT_TRUE(line->send(QByteArray("\x15noise@0", 8)));
    ASSERT_TRUE(line->send("@00WD0100ABCD"));
    ASSERT_TRUE(line->send("56*\r@00RD0100000156*\r"));

    EXPECT_EQ(line->receive(2), QByteArray("@00WD0053*\r@00RD00ABCD52*\r"));
    ASSERT_TRUE(plc->waitForCommands(2, 2000));
    EXPECT_EQ(plc->commands(),
              (QList<QByteArray>{"@00WD0100ABCD56*\r", "@00RD0100000156*\r"}));
}

TEST_F(SimulatedPlcTest, AnswersOnlyItsOwnUnit)
{
    startAs(5);
    ASSERT_TRUE(line->send("@00RD0100000156*\r"));
    ASSERT_TRUE(plc->waitForCommands(1, 2000));

    // The first bytes on the line are the answer to unit 05.
    EXPECT_EQ(exchange("@05RD0100000153*\r"), QByteArray("@05RD00000053*\r"));
    EXPECT_EQ(plc->commandCount(), 2);
}

TEST_F(SimulatedPlcTest, KeepsTheLineRawAndServingAcrossClients)
{
    // A pty slave that nobody holds open loses its settings on the last
    // close; cooked, it would turn the answer's CR into LF and hold it back
    // waiting for a line end.
    startAs(0, ClientLine::AsFound);
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
    reopen(ClientLine::AsFound);
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
}

TEST_F(SimulatedPlcTest, EveryClientCanSetTheDriversLineUp)
{
    // The pty refuses 7 data bits and parity; where tcsetattr then fails
    // unless something else changes, a second client asking for the same
    // speed as the first would find the line unusable.
    for (int client = 0; client < 3; ++client) {
        SCOPED_TRACE(client);
        reopen(ClientLine::LikeTheDriver);
        EXPECT_TRUE(line->configured());
        EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
    }
}

// A client that sets the line up and leaves without a command: the next
// one's identical set-up must not be refused as a change of nothing.
TEST_F(SimulatedPlcTest, ClientLeavingWithoutACommandLeavesTheLineUsable)
{
    for (int client = 0; client < 3; ++client) {
        SCOPED_TRACE(client);
        reopen(ClientLine::LikeTheDriver);
        EXPECT_TRUE(line->configured());
        line.reset();
        ASSERT_TRUE(waitForSpeed(plc->devicePath(), B50, 2000)) << "the simulator never reset the line";
    }
    reopen(ClientLine::LikeTheDriver);
    EXPECT_TRUE(line->configured());
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
}

// Misbehaviour on demand.

TEST_F(SimulatedPlcTest, SilentCommandIsNeitherExecutedNorAnswered)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc->setBehaviourFor(0, silent);

    ASSERT_TRUE(line->send("@00WD0100ABCD56*\r"));
    ASSERT_TRUE(plc->waitForCommands(1, 2000));
    EXPECT_FALSE(plc->waitForCommands(2, 50));

    // Had the write been answered, "@00WD0053*\r" would come first.
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
    EXPECT_EQ(plc->word('D', 100), 0);
}

TEST_F(SimulatedPlcTest, OneCommandsBehaviourOverridesTheStandingOneOnce)
{
    SimulatedPlc::Behaviour refusing;
    refusing.endCode = "01";
    plc->setBehaviour(refusing);
    plc->setBehaviourFor(1, SimulatedPlc::Behaviour());

    EXPECT_EQ(exchange("@00WD0100123456*\r"), QByteArray("@00WD0152*\r"));
    EXPECT_EQ(plc->word('D', 100), 0);
    EXPECT_EQ(exchange("@00WD0100123456*\r"), QByteArray("@00WD0053*\r"));
    EXPECT_EQ(plc->word('D', 100), 0x1234);
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD0157*\r"));
}

TEST_F(SimulatedPlcTest, CorruptFcsChangesOnlyTheFcs)
{
    plc->setWord('D', 100, 0x5678);
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    plc->setBehaviour(corrupt);

    const QByteArray answer = exchange("@00RD0100000156*\r");
    ASSERT_EQ(answer.size(), 15);
    EXPECT_EQ(answer.left(11), QByteArray("@00RD005678"));
    EXPECT_NE(answer.mid(11, 2), QByteArray("5A"));
    EXPECT_EQ(answer.right(2), QByteArray("*\r"));
}

struct TimingRow {
    const char *name;
    SimulatedPlc::Behaviour behaviour;
    int baud;
    QByteArray command;
    QByteArray answer;
    double atLeastMs;
};

SimulatedPlc::Behaviour delayed(int ms)
{
    SimulatedPlc::Behaviour b;
    b.delayMs = ms;
    return b;
}

SimulatedPlc::Behaviour inPieces(int pieces, int gapMs, const QByteArray &garbage)
{
    SimulatedPlc::Behaviour b;
    b.pieces = pieces;
    b.gapMs = gapMs;
    b.garbageBefore = garbage;
    return b;
}

TEST_F(SimulatedPlcTest, SlowAnswersArriveWholeAndNoSooner)
{
    const std::vector<TimingRow> rows = {
        {"delay before the answer", delayed(80), 0,
         "@00RD0100000156*\r", "@00RD00000056*\r", 80.0},
        {"three pieces with two gaps, garbage first", inPieces(3, 40, "~~"), 0,
         "@00RD0100000156*\r", "~~@00RD00000056*\r", 80.0},
        // 32 characters of 11 bits at 9600 baud.
        {"paced at 9600 baud", inPieces(1, 0, "~"), 9600,
         "@00RD0100000552*\r", "~@00RD000000000000000000000056*\r", 32 * 11 * 1000.0 / 9600},
    };
    for (const TimingRow &row : rows) {
        SCOPED_TRACE(row.name);
        plc->setBehaviour(row.behaviour);
        plc->setBaud(row.baud);
        const auto sent = Clock::now();
        EXPECT_EQ(exchange(row.command), row.answer);
        EXPECT_GE(msSince(sent), row.atLeastMs);
    }
}

TEST_F(SimulatedPlcTest, TestCommandMisbehavesOnDemandAsAnyOther)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc->setBehaviourFor(0, silent);
    plc->setBehaviourFor(1, delayed(80));

    ASSERT_TRUE(line->send("@00TSHELLO, PLC 4270*\r"));
    ASSERT_TRUE(plc->waitForCommands(1, 2000));
    const auto sent = Clock::now();
    // The first text never comes back: the first bytes are the second's.
    EXPECT_EQ(exchange("@00TS7Q2K9ZX457*\r"), QByteArray("@00TS7Q2K9ZX457*\r"));
    EXPECT_GE(msSince(sent), 80.0);
}

// On demand a command gets "IC" alone, as a header the unit does not know
// would: no end code, no data, and nothing done.
TEST_F(SimulatedPlcTest, AnswersUnknownHeaderOnDemand)
{
    SimulatedPlc::Behaviour unknown;
    unknown.unknownHeader = true;
    plc->setBehaviourFor(0, unknown);
    EXPECT_EQ(exchange("@00TS7Q2K9ZX457*\r"), QByteArray("@00IC4A*\r"));
    plc->setBehaviourFor(1, unknown);
    EXPECT_EQ(exchange("@00WD0001000153*\r"), QByteArray("@00IC4A*\r"));
    EXPECT_EQ(plc->word('D', 1), 0);
}

// A 2-wire line without echo suppression: the client hears all it sends,
// noise and commands for other units too, and then the answer.
TEST_F(SimulatedPlcTest, EchoingLineHandsEveryByteBackBeforeTheAnswer)
{
    plc->setEcho(true);
    const std::vector<RefusalRow> rows = {
        {"a read", "@00RD0100000156*\r", "@00RD0100000156*\r@00RD00000056*\r"},
        {"noise, another unit's command, a test", "\x15@07TS40*\r@00TS47*\r",
         "\x15@07TS40*\r@00TS47*\r@00TS47*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(line->send(row.command));
        EXPECT_EQ(line->receive(row.answer.count("*\r")), row.answer);
    }
}

// The echo is the line's and the answer the PLC's: a command sent while the
// PLC still holds back an earlier answer is heard back at once. 17 and 9
// characters of 11 bits at 9600 baud.
TEST_F(SimulatedPlcTest, EchoComesAtItsWireTimeWhileAnAnswerIsLate)
{
    plc->setEcho(true);
    plc->setBaud(9600);
    plc->setPaceCommands(true);
    plc->setBehaviourFor(0, delayed(300));
    const double charMs = 11 * 1000.0 / 9600;

    const auto sent = Clock::now();
    ASSERT_TRUE(line->send("@00RD0100000156*\r"));
    EXPECT_EQ(line->receive(), QByteArray("@00RD0100000156*\r"));
    EXPECT_GE(msSince(sent), 17 * charMs);
    ASSERT_TRUE(line->send("@00TS47*\r"));
    EXPECT_EQ(line->receive(), QByteArray("@00TS47*\r"));
    EXPECT_EQ(line->receive(2), QByteArray("@00RD00000056*\r@00TS47*\r"));
    EXPECT_GE(msSince(sent), 17 * charMs + 300 + (15 + 9) * charMs);
}

// Faults of a field line.

struct EveryNthRow {
    const char *name;
    int dropEvery;
    int corruptEvery;
    QByteArray answers;
};

// Six writes sent at once; a dropped answer's write is done all the same.
TEST_F(SimulatedPlcTest, DropsOrCorruptsEveryNthAnswer)
{
    const QByteArray good = "@00WD0053*\r";
    const QByteArray bad = "@00WD0052*\r";
    const std::vector<EveryNthRow> rows = {
        {"every third dropped", 3, 0, good + good + good + good},
        {"every second corrupted", 0, 2, good + bad + good + bad + good + bad},
        {"both, counted alike", 3, 2, good + bad + bad + good},
    };
    const QByteArray writes = "@00WD0100111053*\r@00WD0101111153*\r@00WD0102111253*\r"
                              "@00WD0103111353*\r@00WD0104111453*\r@00WD0105111553*\r";
    for (const EveryNthRow &row : rows) {
        SCOPED_TRACE(row.name);
        startAs(0);
        plc->setDropEvery(row.dropEvery);
        plc->setCorruptFcsEvery(row.corruptEvery);
        ASSERT_TRUE(line->send(writes));
        EXPECT_EQ(line->receive(row.answers.count("*\r")), row.answers);
        ASSERT_TRUE(plc->waitForCommands(6, 2000));
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(plc->word('D', 100 + i), 0x1110 + i) << "word " << i;
        // Nothing dropped comes late: the next answer is the first thing on the line.
        plc->setDropEvery(0);
        plc->setCorruptFcsEvery(0);
        EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00TS47*\r"));
    }
}

// Paced, the copy takes its wire time again: 15 characters, 150 ms, 15 more
// at 9600 baud. It comes from the line, so the PLC answers the next command
// before it.
TEST_F(SimulatedPlcTest, RepeatingLineSendsEveryAnswerAgainAfterItsDelay)
{
    plc->setBaud(9600);
    plc->setRepeatAnswersAfter(150);
    const double charMs = 11 * 1000.0 / 9600;
    const QByteArray read = "@00RD00000056*\r";

    const auto sent = Clock::now();
    EXPECT_EQ(exchange("@00RD0100000156*\r"), read);
    EXPECT_EQ(line->receive(), read);
    EXPECT_GE(msSince(sent), 15 * charMs + 150 + 15 * charMs);
    EXPECT_EQ(line->receive(1, 300), QByteArray()) << "a second copy";

    plc->setBaud(0);
    EXPECT_EQ(exchange("@00RD0100000156*\r"), read);
    EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00TS47*\r"));
    EXPECT_EQ(line->receive(2), read + "@00TS47*\r");
}

// Several units on one line share one memory; a silent one is a unit
// switched off, until it is switched on again.
TEST_F(SimulatedPlcTest, ServesSeveralUnitsAndFallsSilentForOne)
{
    plc->addUnit(3);
    EXPECT_EQ(exchange("@03WD0100BEEF55*\r"), QByteArray("@03WD0050*\r"));
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00BEEF52*\r"));

    plc->setUnitSilent(3, true);
    ASSERT_TRUE(line->send("@03WD0100123455*\r"));
    ASSERT_TRUE(plc->waitForCommands(3, 2000));
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00BEEF52*\r"));

    plc->setUnitSilent(3, false);
    EXPECT_EQ(exchange("@03RD0100000155*\r"), QByteArray("@03RD00BEEF51*\r"));
}

// Commands of a fuller PLC.

struct BlockWriteRow {
    const char *header;
    char area;
    const char *fcs;
    QByteArray answer;
};

// 29 words make a frame of 129 characters, the most a frame of 131 takes;
// 28 equal words cancel out of the FCS, which leaves that of the rest.
TEST_F(SimulatedPlcTest, BlockWritesOfEveryAreaUpToTheLongestFrame)
{
    const std::vector<BlockWriteRow> rows = {
        {"WR", 'R', "40", "@00WR0045*\r"}, {"WL", 'L', "5E", "@00WL005B*\r"},
        {"WH", 'H', "5A", "@00WH005F*\r"}, {"WC", 'T', "51", "@00WC0054*\r"},
        {"WD", 'D', "56", "@00WD0053*\r"}, {"WJ", 'A', "58", "@00WJ005D*\r"},
    };
    for (const BlockWriteRow &row : rows) {
        SCOPED_TRACE(row.header);
        const QByteArray frame = "@00" + QByteArray(row.header) + "0100" + QByteArray("ABCD").repeated(28)
                                 + "1234" + row.fcs + "*\r";
        ASSERT_EQ(frame.size(), 131 - 2);
        EXPECT_EQ(exchange(frame), row.answer);
        for (int i = 0; i < 28; ++i)
            EXPECT_EQ(plc->word(row.area, 100 + i), 0xABCD) << "word " << i;
        EXPECT_EQ(plc->word(row.area, 128), 0x1234);
    }
}

TEST_F(SimulatedPlcTest, FrameLongerThanAPlcTakesIsRefusedUnexecuted)
{
    const QByteArray thirtyWords = "@00WD0100" + QByteArray("ABCD").repeated(30) + "52*\r";
    EXPECT_EQ(exchange(thirtyWords), QByteArray("@00WD185A*\r"));
    EXPECT_EQ(plc->word('D', 100), 0);
}

class LongReadTest : public SimulatedPlcTest
{
protected:
    // DM0 to DM29 hold 1111, DM30 to DM60 1234, DM61 to DM91 5678, DM92
    // to DM98 9ABC: one value to each frame of a 99-word answer, so that
    // a word in the wrong frame shows.
    void SetUp() override
    {
        SimulatedPlcTest::SetUp();
        for (int i = 0; i < 99; ++i)
            plc->setWord('D', i, i < 30 ? 0x1111 : i < 61 ? 0x1234 : i < 92 ? 0x5678 : 0x9ABC);
    }

    const QByteArray first = "@00RD00" + QByteArray("1111").repeated(30) + "56\r";
    const QByteArray second = QByteArray("1234").repeated(31) + "04\r";
    const QByteArray third = QByteArray("5678").repeated(31) + "0C\r";
    const QByteArray last = QByteArray("9ABC").repeated(7) + "79*\r";
};

// Each later frame has data alone and its own FCS, and comes only once the
// host has answered the one before with a CR.
TEST_F(LongReadTest, ComesInFramesEachAfterTheHostsDelimiter)
{
    ASSERT_TRUE(line->send("@00RD0000009956*\r"));
    EXPECT_EQ(line->receiveFrame(), first);
    EXPECT_EQ(line->receiveFrame(100), QByteArray()) << "a frame before the delimiter";
    for (const QByteArray &next : {second, third, last}) {
        ASSERT_TRUE(line->send("\r"));
        EXPECT_EQ(line->receiveFrame(), next);
    }
    EXPECT_EQ(plc->commands(), (QList<QByteArray>{"@00RD0000009956*\r", "\r", "\r", "\r"}));
    // The answer is over: a CR now is noise, and the next command is answered.
    EXPECT_EQ(exchange("\r@00TS47*\r"), QByteArray("@00TS47*\r"));
}

struct InPlaceRow {
    const char *name;
    QByteArray inPlace;
    QByteArray reply;
};

// Abort and initialize end the answer unanswered; any other command is
// taken as the delimiter and not executed.
TEST_F(LongReadTest, WhatComesInPlaceOfTheDelimiter)
{
    const std::vector<InPlaceRow> rows = {
        {"abort", "@00XZ42*\r", QByteArray()},
        {"initialize", "**\r", QByteArray()},
        {"another command", "@00WD0100BEEF56*\r", second},
        {"noise, then a CR", "~~\r", second},
    };
    for (const InPlaceRow &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(line->send("@00RD0000009956*\r"));
        EXPECT_EQ(line->receiveFrame(), first);
        ASSERT_TRUE(line->send(row.inPlace));
        EXPECT_EQ(line->receiveFrame(100), row.reply);
        // Ended, so the test command is answered; still going, it is taken
        // as the next delimiter.
        ASSERT_TRUE(line->send("@00TS47*\r"));
        if (!row.reply.isEmpty()) {
            EXPECT_EQ(line->receiveFrame(), third);
            ASSERT_TRUE(line->send("@00XZ42*\r"));
            ASSERT_TRUE(line->send("@00TS47*\r"));
        }
        EXPECT_EQ(line->receive(), QByteArray("@00TS47*\r"));
    }
    EXPECT_EQ(plc->word('D', 100), 0) << "the write in place of the delimiter was executed";
}

// The frame a delimiter brings is shaped by that delimiter's behaviour.
TEST_F(LongReadTest, DelimitersMisbehaveOnDemandAsCommandsDo)
{
    SimulatedPlc::Behaviour corrupt;
    corrupt.corruptFcs = true;
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc->setBehaviourFor(1, corrupt);
    plc->setBehaviourFor(2, silent);

    ASSERT_TRUE(line->send("@00RD0000009956*\r"));
    EXPECT_EQ(line->receiveFrame(), first);
    ASSERT_TRUE(line->send("\r"));
    EXPECT_EQ(line->receiveFrame(), QByteArray(second).replace("04\r", "05\r"));
    ASSERT_TRUE(line->send("\r"));
    EXPECT_EQ(line->receiveFrame(100), QByteArray()) << "a silent delimiter brought a frame";
    ASSERT_TRUE(line->send("\r"));
    EXPECT_EQ(line->receiveFrame(), third);
}

// A client that leaves in the middle of an answer leaves no frame for the
// next one. The speed set up by a client that came and went is put back
// only once the server has seen the clients leave.
TEST_F(LongReadTest, RestOfTheAnswerGoesWhenTheClientLeaves)
{
    ASSERT_TRUE(line->send("@00RD0000009956*\r"));
    EXPECT_EQ(line->receiveFrame(), first);
    reopen(ClientLine::LikeTheDriver);
    line.reset();
    ASSERT_TRUE(waitForSpeed(plc->devicePath(), B50, 2000));
    reopen(ClientLine::MakeRaw);
    EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00TS47*\r"));
}

struct ServiceRow {
    const char *name;
    QByteArray model;
    SimulatedPlc::Mode mode;
    QByteArray message;
    QByteArray mmAnswer;
    QByteArray msAnswer;
};

TEST_F(SimulatedPlcTest, ModelAndStatusAsSet)
{
    const std::vector<ServiceRow> rows = {
        {"CQM1 in RUN with a message", "11", SimulatedPlc::Mode::Run, "MOTOR OVERLOAD",
         "@00MM001140*\r", "@00MS000200MOTOR OVERLOAD  3F*\r"},
        {"in PROGRAM", "30", SimulatedPlc::Mode::Program, "", "@00MM003043*\r", "@00MS0000005E*\r"},
    };
    for (const ServiceRow &row : rows) {
        SCOPED_TRACE(row.name);
        plc->setModel(row.model);
        plc->setMode(row.mode);
        plc->setMessage(row.message);
        EXPECT_EQ(exchange("@00MM40*\r"), row.mmAnswer);
        EXPECT_EQ(exchange("@00MS5E*\r"), row.msAnswer);
    }
    EXPECT_EQ(exchange("@00MM0040*\r"), QByteArray("@00MM1445*\r")) << "parameters";
}

// The error read leaves the words with "00" and clears them with "01".
TEST_F(SimulatedPlcTest, ErrorReadAnswersTheErrorWordsAndClearsThemOnlyWhenAsked)
{
    plc->setErrorWords(0x12AB, 0x0040);
    EXPECT_EQ(exchange("@00MF004B*\r"), QByteArray("@00MF0012AB00404F*\r"));
    EXPECT_EQ(exchange("@00MF014A*\r"), QByteArray("@00MF0012AB00404F*\r"));
    EXPECT_EQ(exchange("@00MF004B*\r"), QByteArray("@00MF00000000004B*\r"));
    EXPECT_EQ(exchange("@00MF0249*\r"), QByteArray("@00MF154F*\r")) << "no such request";
    EXPECT_EQ(exchange("@00MF07B*\r"), QByteArray("@00MF144E*\r")) << "one digit";
}

TEST_F(SimulatedPlcTest, StartsAsACsCjInMonitorMode)
{
    EXPECT_EQ(exchange("@00MM40*\r"), QByteArray("@00MM003043*\r"));
    EXPECT_EQ(exchange("@00MS5E*\r"), QByteArray("@00MS0003005D*\r"));
}

// SC numbers the modes 00, 02, 03; MS shows them in bits 9-8 as 00, 11, 10.
// The answer to a change to PROGRAM is byte for byte its command.
TEST_F(SimulatedPlcTest, ModeChangeSetsTheModeTheStatusShowsUnlessRefused)
{
    const std::vector<RefusalRow> rows = {
        {"to PROGRAM", "@00SC0050*\r", "@00SC0050*\r"},
        {"to RUN", "@00SC0353*\r", "@00SC0050*\r"},
        {"a code of no mode", "@00SC0151*\r", "@00SC1455*\r"},
        {"three digits", "@00SC00262*\r", "@00SC1455*\r"},
        {"none", "@00SC50*\r", "@00SC1455*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.command), row.answer);
    }
    EXPECT_EQ(exchange("@00MS5E*\r"), QByteArray("@00MS0002005C*\r")) << "RUN";
    EXPECT_EQ(exchange("@00SC0252*\r"), QByteArray("@00SC0050*\r"));
    EXPECT_EQ(exchange("@00MS5E*\r"), QByteArray("@00MS0003005D*\r")) << "MONITOR";

    plc->setModeChangeRefusal("0D");
    EXPECT_EQ(exchange("@00SC0050*\r"), QByteArray("@00SC0D24*\r"));
    EXPECT_EQ(plc->mode(), SimulatedPlc::Mode::Monitor);
}

// RUN refuses every area write, and only writes.
TEST_F(SimulatedPlcTest, RunModeRefusesAreaWrites)
{
    plc->setMode(SimulatedPlc::Mode::Run);
    const std::vector<RefusalRow> rows = {
        {"WR", "@00WR0100123440*\r", "@00WR0144*\r"}, {"WL", "@00WL010012345E*\r", "@00WL015A*\r"},
        {"WH", "@00WH010012345A*\r", "@00WH015E*\r"}, {"WC", "@00WC0100123451*\r", "@00WC0155*\r"},
        {"WD", "@00WD0100123456*\r", "@00WD0152*\r"}, {"WJ", "@00WJ0100123458*\r", "@00WJ015C*\r"},
    };
    for (const RefusalRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(exchange(row.command), row.answer);
    }
    for (char area : {'R', 'L', 'H', 'T', 'D', 'A'})
        EXPECT_EQ(plc->word(area, 100), 0) << area;
    plc->setWord('D', 100, 0xBEEF);
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00BEEF52*\r"));

    plc->setMode(SimulatedPlc::Mode::Program);
    EXPECT_EQ(exchange("@00WD0100123456*\r"), QByteArray("@00WD0053*\r"));
    EXPECT_EQ(plc->word('D', 100), 0x1234);
}

TEST_F(SimulatedPlcTest, HangUpSendsThePartialAnswerThenClosesTheLine)
{
    SimulatedPlc::Behaviour hangUp;
    hangUp.hangUpAfterBytes = 5;
    plc->setBehaviour(hangUp);

    ASSERT_TRUE(line->send("@00RD0100000156*\r"));
    EXPECT_EQ(line->receiveUntilHangUp(), QByteArray("@00RD"));
    EXPECT_TRUE(line->hungUp());
}

} // namespace

namespace {

// A real PLC sends at most 30 words in the first frame of an answer; a
// longer one continues in frames of its own (see LongReadTest).
TEST_F(SimulatedPlcTest, ReadAnswersAtMostThirtyWordsInOneFrame)
{
    plc->setWord('D', 2, 0x1234);
    const QByteArray thirty = "@00RD00" + QByteArray("00000000") + "1234" + QByteArray("0000").repeated(27);

    EXPECT_EQ(exchange("@00RD0000003055*\r"), thirty + "52*\r");
    ASSERT_TRUE(line->send("@00RD0000003154*\r"));
    EXPECT_EQ(line->receive(1, 300), thirty + "52\r");
}

// A unit that ignores the frame limit: all 40 words, those a real PLC would
// send in its second frame too, under one FCS, and no delimiter awaited, so
// that the next command is answered as one. Only the command given the
// behaviour is answered so.
TEST_F(SimulatedPlcTest, ReadOfMoreThanThirtyWordsInOneFrameOnDemand)
{
    QByteArray words;
    for (int i = 0; i < 40; ++i) {
        plc->setWord('D', i, quint16(0x1000 + i));
        words += QByteArray::number(0x1000 + i, 16).toUpper();
    }
    SimulatedPlc::Behaviour oneFrame;
    oneFrame.oneFrame = true;
    plc->setBehaviourFor(0, oneFrame);

    EXPECT_EQ(exchange("@00RD0000004052*\r"), "@00RD00" + words + "56*\r");
    EXPECT_EQ(exchange("@00TS47*\r"), QByteArray("@00TS47*\r"));
    ASSERT_TRUE(line->send("@00RD0000004052*\r"));
    EXPECT_EQ(line->receiveFrame(), "@00RD00" + words.left(4 * 30) + "55\r");
}

// Both directions take wire time: a 17-character command and its
// 15-character answer, 11 bits each at 9600 baud.
TEST_F(SimulatedPlcTest, PacedCommandsTakeTheirWireTimeBeforeTheAnswer)
{
    plc->setBaud(9600);
    plc->setPaceCommands(true);
    const auto sent = Clock::now();
    EXPECT_EQ(exchange("@00RD0100000156*\r"), QByteArray("@00RD00000056*\r"));
    EXPECT_GE(msSince(sent), (17 + 15) * 11 * 1000.0 / 9600);
}

} // namespace
