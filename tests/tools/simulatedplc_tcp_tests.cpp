#include "tools/simulatedplc.h"

#include "tests/support/clientline.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <memory>
#include <vector>

// The simulated PLC on a TCP port, as a device server's serial line. FCSs
// worked out by hand, as in the simulator's tests on a pty.

namespace {

class SimulatedPlcOverTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plc.listenOn(0);
        ASSERT_TRUE(plc.start()) << plc.errorText().toStdString();
    }

    std::unique_ptr<ClientLine> connect() const
    {
        auto line = std::make_unique<ClientLine>(plc.devicePath());
        EXPECT_TRUE(line->isOpen()) << plc.devicePath().toStdString();
        return line;
    }

    static QByteArray exchange(ClientLine &line, const QByteArray &command)
    {
        EXPECT_TRUE(line.send(command));
        return line.receive();
    }

    SimulatedPlc plc;
};

TEST_F(SimulatedPlcOverTcp, ReadsAndWritesOnTheLoopbackPortItNames)
{
    EXPECT_TRUE(QRegularExpression("^socket://127\\.0\\.0\\.1:[1-9][0-9]*$").match(plc.devicePath()).hasMatch())
        << plc.devicePath().toStdString();
    plc.setWord('D', 100, 0x5678);
    const std::unique_ptr<ClientLine> line = connect();

    EXPECT_EQ(exchange(*line, "@00RD0100000156*\r"), QByteArray("@00RD0056785A*\r"));
    EXPECT_EQ(exchange(*line, "@00WD0100ABCD56*\r"), QByteArray("@00WD0053*\r"));
    EXPECT_EQ(plc.word('D', 100), 0xABCD);
    EXPECT_EQ(exchange(*line, "@00RD0100000156*\r"), QByteArray("@00RD00ABCD52*\r"));
}

// The first client leaves in the middle of a 99-word answer: had its rest
// stayed for the next client, that one's test command would be taken in
// place of the delimiter and get the second frame.
TEST_F(SimulatedPlcOverTcp, TakesTheNextClientOnceOneLeavesWithNothingLeftOverForIt)
{
    {
        const std::unique_ptr<ClientLine> first = connect();
        ASSERT_TRUE(first->send("@00RD0000009956*\r"));
        EXPECT_EQ(first->receiveFrame(), "@00RD00" + QByteArray("0000").repeated(30) + "56\r");
    }
    for (int client = 0; client < 2; ++client) {
        SCOPED_TRACE(client);
        const std::unique_ptr<ClientLine> next = connect();
        EXPECT_EQ(exchange(*next, "@00TS47*\r"), QByteArray("@00TS47*\r"));
    }
}

// As a device server refuses a port in use: the second connection ends at
// once, what it sent never reaches the PLC, and the first goes on.
TEST_F(SimulatedPlcOverTcp, SecondClientIsClosedAtOnceWhileOneIsConnected)
{
    const std::unique_ptr<ClientLine> first = connect();
    EXPECT_EQ(exchange(*first, "@00TS47*\r"), QByteArray("@00TS47*\r"));

    const std::unique_ptr<ClientLine> second = connect();
    // The send may already find the connection closed.
    static_cast<void>(second->send("@00WD0100ABCD56*\r"));
    EXPECT_EQ(second->receiveUntilHangUp(), QByteArray());
    EXPECT_TRUE(second->hungUp());

    EXPECT_EQ(exchange(*first, "@00MM40*\r"), QByteArray("@00MM003043*\r"));
    EXPECT_EQ(plc.commands(), (QList<QByteArray>{"@00TS47*\r", "@00MM40*\r"}));
    EXPECT_EQ(plc.word('D', 100), 0);
}

struct PacingRow {
    const char *name;
    bool paceCommands;
};

// The pace is that of the serial line behind the port, the pty's own: two
// commands sent in one write to an echoing line at 1200 baud. Paced as the
// line delivers them, the second is still coming in, its echo byte by byte,
// when the PLC has taken the first and sends its answer, so the two
// interleave; taken the moment they are in, both echoes come whole before
// either answer.
TEST_F(SimulatedPlcOverTcp, PacesAsTheSerialLineBehindThePortDelivers)
{
    const QByteArray first = "@00RD0100000156*\r";
    const QByteArray second = "@00MM40*\r";
    const QByteArray firstAnswer = "@00RD00000056*\r";
    const QByteArray secondAnswer = "@00MM003043*\r";
    const int all = first.size() + second.size() + firstAnswer.size() + secondAnswer.size();
    plc.setEcho(true);
    plc.setBaud(1200);
    for (const PacingRow &row : {PacingRow{"both ways", true}, PacingRow{"answers only", false}}) {
        SCOPED_TRACE(row.name);
        plc.setPaceCommands(row.paceCommands);
        const std::unique_ptr<ClientLine> line = connect();
        ASSERT_TRUE(line->send(first + second));
        const QByteArray heard = line->receiveBytes(all, 5000);
        if (!row.paceCommands) {
            EXPECT_EQ(heard, first + second + firstAnswer + secondAnswer);
            continue;
        }
        EXPECT_TRUE(heard.startsWith(first)) << heard.toStdString();
        EXPECT_TRUE(heard.endsWith(secondAnswer)) << heard.toStdString();
        const QByteArray between = heard.mid(first.size(), second.size() + firstAnswer.size());
        const QByteArray inTurn = second + firstAnswer;
        EXPECT_TRUE(std::is_permutation(between.begin(), between.end(), inTurn.begin(), inTurn.end()))
            << heard.toStdString();
        EXPECT_NE(between, inTurn) << "the second command was in before the first was answered";
    }
}

// For good, as on a pty: the bytes before the hang-up arrive, then the end
// of the connection, and the port takes no one after it.
TEST_F(SimulatedPlcOverTcp, HangUpSendsThePartialAnswerThenClosesThePort)
{
    SimulatedPlc::Behaviour hangUp;
    hangUp.hangUpAfterBytes = 5;
    plc.setBehaviour(hangUp);
    const std::unique_ptr<ClientLine> line = connect();

    ASSERT_TRUE(line->send("@00RD0100000156*\r"));
    EXPECT_EQ(line->receiveUntilHangUp(), QByteArray("@00RD"));
    EXPECT_TRUE(line->hungUp());
    EXPECT_FALSE(ClientLine(plc.devicePath()).isOpen());
}

} // namespace
