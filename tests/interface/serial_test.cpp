// PosixSerial as documented: built from a device's settings, its fields read
// directly, one command written and one answer read over a pseudo-terminal
// on whose other side the test plays the PLC.

#include "serial/posixserial.h"

#include "interfacetest.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

static_assert(std::is_constructible<PosixSerial, QString, int, char, int, int, int>::value,
              "PosixSerial(QString, int, char, int, int, int)");
static_assert(std::is_destructible<PosixSerial>::value, "~PosixSerial()");
EXPECT_TYPE(bool, an<PosixSerial>().isConnected());
EXPECT_TYPE(int, an<PosixSerial>().serialWrite(an<QByteArray>()));
EXPECT_TYPE(int, an<PosixSerial>().serialRead());
EXPECT_TYPE(void, an<PosixSerial>().serialClose());
EXPECT_MEMBER(bool, PosixSerial, timedOut);
EXPECT_MEMBER(QByteArray, PosixSerial, received);
EXPECT_MEMBER(QString, PosixSerial, errorText);
EXPECT_MEMBER(bool, PosixSerial, connected);
EXPECT_MEMBER(int, PosixSerial, fd);
EXPECT_MEMBER(int, PosixSerial, timeoutMs);

// The PLC's side of a pseudo-terminal; the port opens the other side.
class PlcSide
{
public:
    // The other side can be opened only after grantpt and unlockpt. If any step fails the path
    // stays empty, which the tests check before they go on.
    PlcSide()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling one of the test process.
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        char name[128];
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 && ptsname_r(master, name, sizeof name) == 0)
            path = QString::fromLocal8Bit(name);
    }
    ~PlcSide()
    {
        if (master >= 0)
            close(master);
    }

    // What the port sent, up to count bytes, waiting up to a second.
    QByteArray take(int count)
    {
        QByteArray got;
        pollfd readable = {master, POLLIN, 0};
        // The second starts anew with each wait, so an answer that comes in pieces may take longer
        // in all. A read takes what is there, so more than count bytes can come back, and surplus
        // output then fails the comparison.
        while (got.size() < count && poll(&readable, 1, 1000) > 0) {
            char buffer[256];
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, int(n));
        }
        return got;
    }

    // A write that takes only part of the bytes counts as failed.
    bool send(const QByteArray &bytes) { return write(master, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

    int master = -1;
    QString path;
};

TEST(PosixSerial, ADeviceThatIsNotThereIsNotConnected)
{
    // A port that cannot be opened still gives a usable object, which carries the reason in
    // errorText.
    const PosixSerial serial(QStringLiteral("/dev/ttyNoSuchDevice97"), 9600, 'E', 7, 2, 100);
    EXPECT_FALSE(serial.isConnected());
    EXPECT_FALSE(serial.connected);
    EXPECT_TRUE(serial.errorText.startsWith(QStringLiteral("Error ")));
    EXPECT_FALSE(serial.timedOut);
    EXPECT_TRUE(serial.received.isEmpty());
}

TEST(PosixSerial, WritesACommandAndReadsItsAnswer)
{
    // The PLC's side is declared before the port, so it is destroyed after it and the line stays
    // up as long as the port exists.
    PlcSide plc;
    ASSERT_FALSE(plc.path.isEmpty());
    PosixSerial serial(plc.path, 9600, 'E', 7, 2, 1000);
    ASSERT_TRUE(serial.isConnected()) << serial.errorText.toStdString();
    EXPECT_TRUE(serial.connected);
    EXPECT_GE(serial.fd, 0);
    EXPECT_EQ(serial.timeoutMs, 1000);
    EXPECT_TRUE(serial.errorText.isEmpty());
    EXPECT_FALSE(serial.timedOut);
    EXPECT_TRUE(serial.received.isEmpty());
    EXPECT_TRUE(inOrder(serial.timedOut, serial.received, serial.errorText, serial.connected, serial.fd,
                        serial.timeoutMs));

    const QByteArray command = sealed("@00RD01000001");
    EXPECT_EQ(serial.serialWrite(command), command.size());
    EXPECT_EQ(plc.take(command.size()), command);

    // The answer ends in CR, which a terminal in its usual mode turns into a line feed on input.
    // Getting it back unchanged shows that the port passes bytes through as they are.
    const QByteArray answer = sealed("@00RD001234");
    ASSERT_TRUE(plc.send(answer));
    EXPECT_EQ(serial.serialRead(), answer.size());
    EXPECT_FALSE(serial.timedOut);
    EXPECT_EQ(serial.received, answer);

    serial.serialClose();
}

TEST(PosixSerial, ReadWithoutAnAnswerTimesOut)
{
    PlcSide plc;
    ASSERT_FALSE(plc.path.isEmpty());
    // The test waits out the whole time-out, so it is kept to 50 ms.
    PosixSerial serial(plc.path, 9600, 'E', 7, 2, 50);
    ASSERT_TRUE(serial.isConnected()) << serial.errorText.toStdString();
    // The result -1 comes with timedOut set, which tells the caller that the line was silent.
    EXPECT_EQ(serial.serialRead(), -1);
    EXPECT_TRUE(serial.timedOut);
    EXPECT_TRUE(serial.received.isEmpty());
}

} // namespace
