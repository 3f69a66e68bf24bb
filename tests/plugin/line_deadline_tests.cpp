// The line unit over a line in memory: the far end answers at once and a
// wait never waits, so that what the line unit asks of its transport (until
// when, and cut at which end) and what it logs are all there is to see. The
// deadlines are the line unit's alone: nothing below it keeps one.

#include "plugin/hostlinkline.h"
#include "serial/transport.h"
#include "tools/plccommandset.h"
#include "tools/plcmemory.h"

#include <gtest/gtest.h>

namespace {

// The far end is a PLC's command set. Each command is answered the moment
// it is sent, after whatever the line was told to hand back first.
class MemoryLine : public Transport
{
public:
    struct Wait {
        qint64 deadlineNs;
        FrameEnd end;
    };

    bool open(const Settings &) override { return true; }
    bool isConnected() const override { return true; }
    bool send(const QByteArray &frame) override
    {
        sentAtNs.append(clockNs());
        if (echoes)
            coming.append(frame);
        if (frame == "\r") {
            if (!later.isEmpty()) {
                const QByteArray text = later.takeFirst();
                comeNext(text, !later.isEmpty());
            }
            return true;
        }
        coming += strays;
        strays.clear();
        if (unanswered > 0) {
            --unanswered;
            return true;
        }
        const QByteArray text = plc.answerTo(frame, QByteArray(), &later);
        if (!text.isEmpty())
            comeNext(text, !later.isEmpty());
        return true;
    }
    bool take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes) override
    {
        waits.append({deadlineNs, end});
        if (coming.isEmpty()) {
            bytes->clear();
            return false;
        }
        *bytes = coming.takeFirst();
        return true;
    }
    int pendingInput() const override { return coming.isEmpty() ? 0 : int(coming.first().size()); }
    bool drain(qint64, qint64, QByteArray *dropped) override
    {
        dropped->clear();
        for (const QByteArray &frame : coming)
            dropped->append(frame);
        coming.clear();
        return true;
    }
    void close() override {}
    qint64 charTimeNs() const override { return CharNs; }
    QString portText() const override { return QStringLiteral("memory"); }
    bool identity(unsigned long long *device, long long *bornNs) const override
    {
        *device = 1;
        *bornNs = 0;
        return true;
    }
    QString failureText() const override { return QString(); }

    static constexpr qint64 CharNs = 1000000;

    // Handed back before the answer to each command: its copy, as a 2-wire
    // line does, and, before the next one only, these frames.
    bool echoes = false;
    QList<QByteArray> strays;
    // Commands from now on that the PLC does not answer.
    int unanswered = 0;
    // When each frame was handed to send, and each wait that was asked for.
    QList<qint64> sentAtNs;
    QList<Wait> waits;

    PlcMode mode() const { return plc.currentMode(); }

private:
    void comeNext(const QByteArray &text, bool continued)
    {
        coming.append(PlcCommandSet::seal(text, continued, false));
    }

    PlcMemory memory;
    PlcCommandSet plc{0, &memory};
    QList<QByteArray> coming;
    QList<QByteArray> later;
};

const int TimeoutMs = 500;
const qint64 TimeoutNs = qint64(TimeoutMs) * 1000000;
// '@', unit, "TS", eight characters, FCS, "*\r".
const int MarkerChars = 17;

HostlinkLine::Settings lineSettings()
{
    HostlinkLine::Settings settings;
    settings.timeoutMs = TimeoutMs;
    return settings;
}

class LineDeadline : public ::testing::Test
{
protected:
    // A line whose echo is known and that was left in step with unit 0.
    LineDeadline()
    {
        port.echo = LineRegistry::PortState::Echo::Echoes;
        port.units[0].inStep = true;
    }

    // The wait's deadline is a period after a send that began between
    // the two sends given (their times on the line in memory).
    void expectPeriodAfterSend(const MemoryLine::Wait &wait, qint64 periodNs, qint64 notBeforeNs, qint64 byNs)
    {
        EXPECT_GE(wait.deadlineNs - periodNs, notBeforeNs);
        EXPECT_LE(wait.deadlineNs - periodNs, byNs);
    }

    MemoryLine line;
    HostlinkManager protocol;
    LineRegistry::PortState port;
    HostlinkLine unit{line, protocol, port, lineSettings(), {[](const QString &) {}, [](const QString &) {}}};
    QByteArray answer;
    QString endCode;
};

// The copy of the command and a late answer to another one are read past
// within the one deadline the command's send set: the time-out and both
// frames' wire time after it went out. A wait that began anew with each
// frame would never end on a line that keeps talking.
TEST_F(LineDeadline, FramesThatAreNotTheAnswerDoNotLengthenTheWait)
{
    const QByteArray command = PlcCommandSet::seal("@00RD00000001", false, false);
    // "@00RD00", one word, FCS, "*\r".
    const int answerChars = 15;
    line.echoes = true;
    line.strays = {PlcCommandSet::seal("@00RH000000", false, false)};

    const qint64 beforeNs = Transport::clockNs();
    ASSERT_EQ(unit.exchange(command, "Sending read command:", &answer, &endCode), HostlinkLine::Exchange::Answered);
    EXPECT_EQ(endCode, QStringLiteral("00"));

    ASSERT_EQ(line.waits.size(), 3) << "the copy, the late answer, the answer";
    for (const MemoryLine::Wait &wait : line.waits) {
        EXPECT_EQ(wait.deadlineNs, line.waits.first().deadlineNs);
        EXPECT_EQ(wait.end, Transport::FrameEnd::Marker);
    }
    const qint64 periodNs = TimeoutNs + (command.size() + answerChars) * MemoryLine::CharNs;
    expectPeriodAfterSend(line.waits.first(), periodNs, beforeNs, line.sentAtNs.first());
}

// After trouble the line is held for two of its own periods in all: the
// status read that learns the echo and the marker after it are waited for
// until the same end of the hold, not each for a period from its own send.
TEST_F(LineDeadline, HoldAfterTroubleEndsAtOneDeadline)
{
    port.echo = LineRegistry::PortState::Echo::Unknown;
    line.unanswered = 1;
    const QByteArray command = PlcCommandSet::seal("@00RD00000001", false, false);
    ASSERT_EQ(unit.exchange(command, "Sending read command:", &answer, &endCode), HostlinkLine::Exchange::TimedOut);

    const qint64 holdFromNs = Transport::clockNs();
    unit.release(false);
    const qint64 holdToNs = Transport::clockNs();

    ASSERT_EQ(line.waits.size(), 3) << "the command's, the status read's, the marker's";
    EXPECT_TRUE(port.units[0].inStep);
    const MemoryLine::Wait &statusRead = line.waits.at(1);
    const MemoryLine::Wait &marker = line.waits.at(2);
    EXPECT_EQ(marker.deadlineNs, statusRead.deadlineNs);
    const qint64 holdNs = 2 * (TimeoutNs + 2 * MarkerChars * MemoryLine::CharNs);
    expectPeriodAfterSend(marker, holdNs, holdFromNs, holdToNs);
}

// A longer answer is cut at the delimiter from its first frame on, and each
// later frame has the time-out and its own wire time from the delimiter
// that asked for it, however long the frames before it took.
TEST_F(LineDeadline, LongerAnswerIsCutAtDelimitersWithATimeForEachFrame)
{
    const QByteArray command = PlcCommandSet::seal("@00RD00000040", false, false);
    ASSERT_EQ(unit.exchangeFrames(command, 40, "Sending read command:", &answer, &endCode),
              HostlinkLine::Exchange::Answered);
    EXPECT_EQ(endCode, QStringLiteral("00"));
    EXPECT_EQ(answer.size(), 40 * 4);

    ASSERT_EQ(line.sentAtNs.size(), 2) << "the command and one delimiter";
    ASSERT_EQ(line.waits.size(), 2);
    EXPECT_EQ(line.waits.at(0).end, Transport::FrameEnd::Delimiter);
    EXPECT_EQ(line.waits.at(1).end, Transport::FrameEnd::Delimiter);
    // The delimiter, then ten words, FCS and "*\r".
    const qint64 secondPeriodNs = TimeoutNs + (1 + 10 * 4 + 2 + 2) * MemoryLine::CharNs;
    expectPeriodAfterSend(line.waits.at(1), secondPeriodNs, line.sentAtNs.at(0), line.sentAtNs.at(1));
}

// Each command is logged as it goes out, as any frame is shown: its bytes
// read as UTF-8, up to a zero byte. A line the log kept stays as it was
// when the next command is logged.
TEST_F(LineDeadline, EachCommandIsLoggedWithItsTextAsItWas)
{
    QStringList logged;
    HostlinkLine logging{line, protocol, port, lineSettings(),
                         {[&logged](const QString &text) { logged.append(text); }, [](const QString &) {}}};
    const QByteArray commands[] = {PlcCommandSet::seal("@00RD00000001", false, false),
                                   QByteArray("@00RD\0" "0001*\r", 13), "@00RD\xc3\xa9*\r", "@00\xffRD*\r"};
    for (const QByteArray &command : commands)
        logging.exchange(command, "Sending read command:", &answer, &endCode, HostlinkLine::Tries::Once);

    EXPECT_EQ(logged.filter(QStringLiteral("Sending read command:")),
              (QStringList{QStringLiteral("Sending read command:") + QString::fromLatin1(commands[0]),
                           QStringLiteral("Sending read command:@00RD"),
                           QStringLiteral("Sending read command:@00RD\u00e9*\r"),
                           QStringLiteral("Sending read command:@00\ufffdRD*\r")}));
}

struct CopyRow {
    const char *name;
    bool lineEchoes;
    LineRegistry::PortState::Echo known;
};

// The PLC's answer to the mode change to PROGRAM is byte for byte the
// command. It is the unit's answer where the line does not echo, and the
// second copy where it does; a line whose echo is not known is asked first.
TEST(LineCopies, AnAnswerThatIsTheCommandsCopyIsTheUnitsOnceTheEchoIsPassed)
{
    using Echo = LineRegistry::PortState::Echo;
    const QByteArray command = PlcCommandSet::seal("@00SC00", false, false);
    const CopyRow rows[] = {
        {"no echo, known", false, Echo::None},
        {"echo, known", true, Echo::Echoes},
        {"no echo, not known", false, Echo::Unknown},
        {"echo, not known", true, Echo::Unknown},
    };
    for (const CopyRow &row : rows) {
        SCOPED_TRACE(row.name);
        MemoryLine line;
        line.echoes = row.lineEchoes;
        HostlinkManager protocol;
        LineRegistry::PortState port;
        port.echo = row.known;
        port.units[0].inStep = true;
        HostlinkLine unit{line, protocol, port, lineSettings(), {[](const QString &) {}, [](const QString &) {}}};
        QByteArray answer;
        QString endCode;
        EXPECT_EQ(unit.exchange(command, "Sending service command:", &answer, &endCode, HostlinkLine::Tries::Once),
                  HostlinkLine::Exchange::Answered);
        EXPECT_EQ(endCode, QStringLiteral("00"));
        EXPECT_EQ(unit.lastFrame(), command);
        EXPECT_EQ(line.mode(), PlcMode::Program);
        EXPECT_EQ(port.echo, row.lineEchoes ? Echo::Echoes : Echo::None);
        EXPECT_EQ(line.sentAtNs.size(), row.known == Echo::Unknown ? 2 : 1) << "the status read first where needed";
    }
}

} // namespace
