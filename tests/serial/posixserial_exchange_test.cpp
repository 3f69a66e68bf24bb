// One command out, one answer frame back, over a pseudo-terminal on whose
// other side the test plays the PLC.

#include "serial/posixserial.h"

#include "pty.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QByteArray command = "@00RD0000000151*\r";
const QByteArray answer = "@00RD00ABCD1234*\r";

// Generous bounds: the suite runs beside others on a loaded machine.
constexpr double lateMs = 1000;
constexpr qint64 nsPerMs = 1000000;

struct TimedRead {
    int result;
    double wallMs;
    double cpuMs;
};

TimedRead timedRead(PosixSerial &port)
{
    const double wall = monotonicMs();
    const double cpu = threadCpuMs();
    const int result = port.serialRead();
    return {result, monotonicMs() - wall, threadCpuMs() - cpu};
}

void expectTimeOut(const PosixSerial &port, const TimedRead &read)
{
    EXPECT_EQ(read.result, -1);
    EXPECT_TRUE(port.timedOut);
    EXPECT_TRUE(port.received.isEmpty());
}

// Hangs the line up if a read has not come back long after it should have,
// so that a read that would wait for ever fails the test instead of hanging it.
class Watchdog
{
public:
    Watchdog(Pty &pty, int ms)
        : thread([this, &pty, ms] {
              std::unique_lock<std::mutex> lock(mutex);
              if (!wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; }))
                  pty.hangUp();
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            done = true;
        }
        wake.notify_one();
        thread.join();
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool done = false;
    std::thread thread;
};

class SerialExchange : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(pty.isOpen()); }

    PosixSerial openPort(int timeoutMs)
    {
        return PosixSerial(pty.slavePath(), 9600, 'E', 7, 2, timeoutMs);
    }

    // Sends the command and checks that the PLC side got it byte for byte.
    void sendCommand(PosixSerial &port)
    {
        ASSERT_EQ(port.serialWrite(command), command.size());
        ASSERT_EQ(pty.take(command.size(), 1000), command);
    }

    void queue(const QByteArray &bytes)
    {
        ASSERT_TRUE(pty.send(bytes));
        ASSERT_TRUE(pty.waitQueued(bytes.size(), 2000));
    }

    Pty pty;
};

// --- Answers that come ----------------------------------------------------

TEST_F(SerialExchange, WholeAnswerReturnsAtItsEnd)
{
    PosixSerial port = openPort(10000);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);
    ASSERT_TRUE(pty.send(answer));

    const TimedRead read = timedRead(port);
    EXPECT_EQ(read.result, answer.size());
    EXPECT_FALSE(port.timedOut);
    EXPECT_EQ(port.received, answer);
    EXPECT_LT(read.wallMs, lateMs);
}

TEST_F(SerialExchange, AnswerInPiecesIsPutTogether)
{
    PosixSerial port = openPort(3000);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);

    // The end marker itself is split, so it has to be found across reads.
    const QByteArray pieces[] = {"@00RD", "00AB", "CD1234*", "\r"};
    std::thread plc([this, &pieces] {
        for (const QByteArray &piece : pieces) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            pty.send(piece);
        }
    });
    const TimedRead read = timedRead(port);
    plc.join();

    EXPECT_EQ(read.result, answer.size());
    EXPECT_FALSE(port.timedOut);
    EXPECT_EQ(port.received, answer);
    EXPECT_LT(read.wallMs, lateMs);
}

TEST_F(SerialExchange, ZeroByteIsKeptWithTheFrame)
{
    const QByteArray withZero("@00RD00\0" "AB*\r", 12);
    PosixSerial port = openPort(2000);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);
    ASSERT_TRUE(pty.send(withZero));

    EXPECT_EQ(port.serialRead(), withZero.size());
    EXPECT_FALSE(port.timedOut);
    EXPECT_EQ(port.received, withZero);
}

TEST_F(SerialExchange, LongInputEndsAtTheBufferLimit)
{
    QByteArray flood(300, 'A');
    for (int i = 0; i < flood.size(); ++i)
        flood[i] = char('A' + i % 26);
    PosixSerial port = openPort(3000);
    ASSERT_TRUE(port.isConnected());
    queue(flood);

    const TimedRead read = timedRead(port);
    EXPECT_EQ(read.result, 256);
    EXPECT_FALSE(port.timedOut);
    EXPECT_EQ(port.received, flood.left(256));
    EXPECT_LT(read.wallMs, lateMs);
}

// A late answer to an earlier command waits on the line: the port tells it
// is there, and settling drops it and waits for the line to fall silent.
TEST_F(SerialExchange, SettleDropsALateAnswerToAnEarlierCommand)
{
    const QByteArray stale = "@00RD00FFFF0000*\r";
    PosixSerial port = openPort(2000);
    ASSERT_TRUE(port.isConnected());
    queue(stale);
    EXPECT_EQ(port.pendingInput(), stale.size());

    QByteArray dropped;
    EXPECT_TRUE(port.drain(50 * nsPerMs, PosixSerial::clockNs() + 1000 * nsPerMs, &dropped));
    EXPECT_EQ(dropped, stale);
    EXPECT_EQ(port.pendingInput(), 0);

    sendCommand(port);
    ASSERT_TRUE(pty.send(answer));
    EXPECT_EQ(port.serialRead(), answer.size());
    EXPECT_EQ(port.received, answer);
}

// Each read replaces what the one before it left: a shorter answer wholly,
// without touching a copy the caller kept, and a read without an answer
// leaves nothing, after a time-out as after a hang-up.
TEST_F(SerialExchange, EachReadReplacesTheLastAnswer)
{
    const QByteArray shorter = "@00WD0053*\r";
    PosixSerial port = openPort(300);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);
    ASSERT_TRUE(pty.send(answer));
    ASSERT_EQ(port.serialRead(), answer.size());
    const QByteArray kept = port.received;

    sendCommand(port);
    ASSERT_TRUE(pty.send(shorter));
    EXPECT_EQ(port.serialRead(), shorter.size());
    EXPECT_EQ(port.received, shorter);
    EXPECT_EQ(kept, answer);

    sendCommand(port);
    expectTimeOut(port, timedRead(port));
    EXPECT_TRUE(port.received.isNull());

    sendCommand(port);
    ASSERT_TRUE(pty.send(answer));
    ASSERT_EQ(port.serialRead(), answer.size());
    pty.hangUp();
    EXPECT_EQ(port.serialRead(), -1);
    EXPECT_TRUE(port.timedOut);
    EXPECT_TRUE(port.received.isNull());
}

// Frames cut from bytes that came in one read: a frame ends at "*\r", or at
// any CR while a longer answer is read; what follows its end is the next
// take's, whichever end that one looks for.
struct CutRow {
    const char *name;
    const char *there;
    std::vector<std::pair<Transport::FrameEnd, const char *>> takes;
};

void PrintTo(const CutRow &row, std::ostream *out)
{
    *out << row.name;
}

using End = Transport::FrameEnd;

const CutRow cutRows[] = {
    {"MarkerEndPassesALoneCr", "@00RD00AB\rCD*\r", {{End::Marker, "@00RD00AB\rCD*\r"}}},
    {"CrFirstIsNoMarkerEnd", "\r*\r", {{End::Marker, "\r*\r"}}},
    {"DelimiterEndsAtEachCr", "@00RD00AB\rCD*\r", {{End::Delimiter, "@00RD00AB\r"}, {End::Delimiter, "CD*\r"}}},
    {"CrFirstIsADelimiterEnd", "\r*\r", {{End::Delimiter, "\r"}, {End::Delimiter, "*\r"}}},
    {"FramesOfOneReadOneByOne", "@00WD0053*\r@00WD0053*\r", {{End::Marker, "@00WD0053*\r"}, {End::Marker, "@00WD0053*\r"}}},
    {"KeptBytesCutByTheirTakesEnd", "A*\rB\rC*\r",
     {{End::Marker, "A*\r"}, {End::Delimiter, "B\r"}, {End::Marker, "C*\r"}}},
};

class SerialCut : public SerialExchange, public ::testing::WithParamInterface<CutRow>
{
};

TEST_P(SerialCut, EachTakeEndsAtTheFirstEndItLooksFor)
{
    const CutRow &row = GetParam();
    PosixSerial port = openPort(2000);
    ASSERT_TRUE(port.isConnected());
    queue(row.there);

    Watchdog watchdog(pty, 3000);
    const qint64 deadlineNs = PosixSerial::clockNs() + 1000 * nsPerMs;
    for (const auto &take : row.takes) {
        QByteArray frame;
        ASSERT_TRUE(port.take(deadlineNs, take.first, &frame)) << take.second;
        EXPECT_EQ(frame, QByteArray(take.second));
    }
    EXPECT_EQ(port.pendingInput(), 0);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialCut, ::testing::ValuesIn(cutRows), RowName());

// --- Answers that do not come, or not whole -------------------------------

struct SilenceRow {
    const char *name;
    const char *before; // what the line delivers before it falls silent
    int timeoutMs;
};

void PrintTo(const SilenceRow &row, std::ostream *out)
{
    *out << row.name;
}

const SilenceRow silenceRows[] = {
    {"SilentLine", "", 500},
    {"SilentLineLongerThanASecond", "", 1200},
    {"HalfAnswer", "@00RD00AB", 300},
    {"StarWithoutCarriageReturn", "@00RD00AB*", 300},
    {"CarriageReturnWithoutStar", "@00RD00AB\r", 300},
};

class SerialSilence : public SerialExchange, public ::testing::WithParamInterface<SilenceRow>
{
};

TEST_P(SerialSilence, TimesOutAtTheDeadlineWithoutSpinning)
{
    const SilenceRow &row = GetParam();
    PosixSerial port = openPort(row.timeoutMs);
    ASSERT_TRUE(port.isConnected());
    // The answer's time counts from the command's writing.
    const double sentMs = monotonicMs();
    sendCommand(port);
    if (*row.before)
        queue(row.before);

    const TimedRead read = timedRead(port);
    const double waitedMs = monotonicMs() - sentMs;
    expectTimeOut(port, read);
    EXPECT_GE(waitedMs, row.timeoutMs) << "returned early";
    EXPECT_LT(waitedMs, row.timeoutMs + lateMs);
    EXPECT_LT(read.cpuMs, read.wallMs / 10);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialSilence, ::testing::ValuesIn(silenceRows), RowName());

// Bytes keep coming but the frame never ends: the deadline counts from the
// command, not from the last byte.
TEST_F(SerialExchange, TrickleThatNeverEndsStopsAtTheDeadline)
{
    const int timeoutMs = 500;
    PosixSerial port = openPort(timeoutMs);
    ASSERT_TRUE(port.isConnected());
    const double sentMs = monotonicMs();
    sendCommand(port);

    std::atomic<bool> stop{false};
    std::thread plc([this, &stop] {
        // 20 ms a byte for at most three seconds stays below the buffer limit.
        for (int i = 0; i < 150 && !stop; ++i) {
            pty.send("A");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    const TimedRead read = timedRead(port);
    stop = true;
    plc.join();

    const double waitedMs = monotonicMs() - sentMs;
    expectTimeOut(port, read);
    EXPECT_GE(waitedMs, timeoutMs);
    EXPECT_LT(waitedMs, timeoutMs + lateMs);
}

struct AtOnceRow {
    const char *name;
    const char *there; // already waiting when the read looks
    int timeoutMs;
    bool answered;
};

void PrintTo(const AtOnceRow &row, std::ostream *out)
{
    *out << row.name;
}

const AtOnceRow atOnceRows[] = {
    {"ZeroSeesAFrameAlreadyThere", "@00RD00ABCD1234*\r", 0, true},
    {"NegativeSeesAFrameAlreadyThere", "@00RD00ABCD1234*\r", -5, true},
    {"ZeroWithNothingThere", "", 0, false},
    {"NegativeWithNothingThere", "", -5, false},
    {"ZeroWithHalfAFrameThere", "@00RD00AB", 0, false},
};

class SerialAtOnce : public SerialExchange, public ::testing::WithParamInterface<AtOnceRow>
{
};

TEST_P(SerialAtOnce, NoTimeLimitMeansNoWait)
{
    const AtOnceRow &row = GetParam();
    PosixSerial port = openPort(row.timeoutMs);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);
    const QByteArray there(row.there);
    if (!there.isEmpty())
        queue(there);

    Watchdog watchdog(pty, 3000);
    const TimedRead read = timedRead(port);
    EXPECT_LT(read.wallMs, lateMs);
    if (row.answered) {
        EXPECT_EQ(read.result, there.size());
        EXPECT_FALSE(port.timedOut);
        EXPECT_EQ(port.received, there);
    } else {
        expectTimeOut(port, read);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialAtOnce, ::testing::ValuesIn(atOnceRows), RowName());

// Whichever side goes, the wait must end as a time-out and must not spin on
// a descriptor that reports readiness for ever.
void expectQuietEndOfWait(PosixSerial &port, int timeoutMs, const std::function<void()> &hangUp)
{
    std::thread plc([&hangUp] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        hangUp();
    });
    const TimedRead read = timedRead(port);
    plc.join();

    expectTimeOut(port, read);
    EXPECT_LT(read.wallMs, timeoutMs + lateMs);
    EXPECT_LT(read.cpuMs, read.wallMs / 10) << "the wait spun on the hung-up line";
}

TEST_F(SerialExchange, FarSideHangingUpEndsTheWait)
{
    const int timeoutMs = 3000;
    PosixSerial port = openPort(timeoutMs);
    ASSERT_TRUE(port.isConnected());
    sendCommand(port);
    expectQuietEndOfWait(port, timeoutMs, [this] { pty.hangUp(); });
}

// The port on the master side of a fresh pseudo-terminal: when the terminal
// side closes, reads fail with EIO instead of returning nothing.
TEST_F(SerialExchange, TerminalSideClosingEndsTheWait)
{
    const int timeoutMs = 3000;
    const int fd = nextDescriptor();
    PosixSerial port(QStringLiteral("/dev/ptmx"), 9600, 'E', 7, 2, timeoutMs);
    ASSERT_TRUE(port.isConnected()) << port.errorText.toStdString();
    const QString name = unlockedTerminalPath(fd);
    ASSERT_FALSE(name.isEmpty());
    const int terminal = openTerminal(name);
    ASSERT_GE(terminal, 0);
    expectQuietEndOfWait(port, timeoutMs, [terminal] { close(terminal); });
}

} // namespace

namespace {

// More than the line's queue holds at once, so the write meets a full queue
// and takes what room there is piece by piece.
const QByteArray bigFrame = QByteArray(256 * 1024, 'A') + "*\r";

TEST_F(SerialExchange, FrameGoesOutWholeThroughAFullQueue)
{
    PosixSerial port = openPort(10000);
    ASSERT_TRUE(port.isConnected());
    QByteArray arrived;
    std::thread plc([this, &arrived] { arrived = pty.take(bigFrame.size(), 10000); });
    EXPECT_EQ(port.serialWrite(bigFrame), bigFrame.size());
    plc.join();
    EXPECT_EQ(arrived, bigFrame);
}

TEST_F(SerialExchange, FrameThatTheLineDoesNotTakeStopsAtTheDeadline)
{
    const int timeoutMs = 300;
    PosixSerial port = openPort(timeoutMs);
    ASSERT_TRUE(port.isConnected());
    const double startMs = monotonicMs();
    const int sent = port.serialWrite(bigFrame);
    const int error = errno;
    const double tookMs = monotonicMs() - startMs;
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, bigFrame.size());
    EXPECT_EQ(error, EAGAIN);
    EXPECT_GE(tookMs, timeoutMs);
    EXPECT_LT(tookMs, timeoutMs + lateMs);
}

} // namespace
