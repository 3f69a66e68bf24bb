#include "serial/tappedtransport.h"

#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

// A line that answers from a script: each send's result, and each take's
// bytes, a frame when they end in CR, else what had come of one when the
// deadline passed; a drain drops what it is given.
class ScriptedLine : public Transport
{
public:
    std::deque<bool> sends;
    std::deque<QByteArray> takes;
    QByteArray noise;

    bool open(const Settings &) override { return true; }
    bool isConnected() const override { return true; }
    bool send(const QByteArray &) override
    {
        const bool whole = sends.front();
        sends.pop_front();
        return whole;
    }
    bool take(qint64, FrameEnd, QByteArray *bytes) override
    {
        *bytes = takes.front();
        takes.pop_front();
        return bytes->endsWith('\r');
    }
    int pendingInput() const override { return noise.size(); }
    bool drain(qint64, qint64, QByteArray *dropped) override
    {
        *dropped = noise;
        noise.clear();
        return true;
    }
    void close() override {}
    qint64 charTimeNs() const override { return 0; }
    QString portText() const override { return QStringLiteral("socket://plc:4001"); }
    bool identity(unsigned long long *, long long *) const override { return false; }
    QString failureText() const override { return QStringLiteral("the line was lost"); }
};

// What the tap heard, a line to each call.
class RecordingTap : public TransportTap
{
public:
    QByteArray heard;

    void sent(const QString &port, const QByteArray &frame, bool whole) override
    {
        note(port, whole ? "sent" : "not all sent", frame);
    }
    void taken(const QString &port, const QByteArray &bytes) override { note(port, "taken", bytes); }
    void dropped(const QString &port, const QByteArray &bytes) override { note(port, "dropped", bytes); }

private:
    void note(const QString &port, const char *what, const QByteArray &bytes)
    {
        heard += port.toLatin1() + ' ' + what + ' ' + bytes + '\n';
    }
};

} // namespace

// The tap hears what the line did, a failure as a failure, and nothing that
// did not happen; the caller gets the line's own results.
TEST(TappedTransport, TellsTheTapWhatTheLineDidAndLeavesItsResultsAsTheyAre)
{
    auto owned = std::make_unique<ScriptedLine>();
    ScriptedLine &line = *owned;
    line.sends = {true, false};
    line.takes = {"@00RD00000056*\r", QByteArray(), "@00RD00"};
    RecordingTap tap;
    TappedTransport tapped(std::move(owned), tap);

    QByteArray bytes;
    EXPECT_TRUE(tapped.drain(0, 0, &bytes)) << "a silent line drops nothing";
    EXPECT_TRUE(tapped.send("@00RD0100000156*\r"));
    EXPECT_TRUE(tapped.take(0, Transport::FrameEnd::Marker, &bytes));
    EXPECT_EQ(bytes, "@00RD00000056*\r");
    EXPECT_FALSE(tapped.take(0, Transport::FrameEnd::Marker, &bytes));
    EXPECT_FALSE(tapped.take(0, Transport::FrameEnd::Marker, &bytes));
    EXPECT_EQ(bytes, "@00RD00") << "the caller sees what came of the frame";
    line.noise = QByteArray("\xff\0", 2);
    EXPECT_EQ(tapped.pendingInput(), 2);
    EXPECT_TRUE(tapped.drain(0, 0, &bytes));
    EXPECT_EQ(bytes, QByteArray("\xff\0", 2));
    EXPECT_FALSE(tapped.send("@00TS47*\r"));
    EXPECT_EQ(tapped.failureText(), "the line was lost");

    const char heard[] = "socket://plc:4001 sent @00RD0100000156*\r\n"
                         "socket://plc:4001 taken @00RD00000056*\r\n"
                         "socket://plc:4001 dropped @00RD00\n"
                         "socket://plc:4001 dropped \xff\0\n"
                         "socket://plc:4001 not all sent @00TS47*\r\n";
    EXPECT_EQ(tap.heard, QByteArray(heard, sizeof heard - 1));
}
