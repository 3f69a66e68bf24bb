// Opening and configuring the line: what the port does to the terminal
// settings, which device it opens, and how it holds its descriptor.

#include "serial/posixserial.h"

#include "pty.h"
#include "requestedsettings.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <climits>
#include <memory>
#include <ostream>
#include <string>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Asks the kernel through /proc which path a descriptor number stands for. A number that is not
// open gives a null string, so comparing the result with the slave path also proves that the
// descriptor is open.
QString linkTarget(int fd)
{
    char target[PATH_MAX] = {};
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink adds no terminating zero. The zeroed buffer with its last byte held back keeps the
    // text terminated, however long the path.
    if (readlink(link.constData(), target, sizeof target - 1) < 0)
        return QString();
    return QString::fromLocal8Bit(target);
}

// F_GETFD only reads the descriptor's flags, so asking changes nothing; it fails when the number
// is not open.
bool isOpenDescriptor(int fd)
{
    return fcntl(fd, F_GETFD) != -1;
}

class SerialSetup : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so the tests can use the terminal
    // without checking it again.
    void SetUp() override { ASSERT_TRUE(pty.isOpen()); }

    PosixSerial openPort(int baudrate = 9600, char parity = 'E', int dataBits = 7, int stopBits = 2)
    {
        return PosixSerial(pty.slavePath(), baudrate, parity, dataBits, stopBits, 1000);
    }

    // As a fixture member it outlives the ports made in the test bodies, so the terminal is still
    // there when a closing port puts the old settings back.
    Pty pty;
};

// --- Parity, character size and stop bits ---------------------------------

struct LineRow {
    const char *name;
    // 'N', 'E' and 'O' ask for a parity; 'e' and '\0' are expected to leave the device's own
    // parity bits as they were.
    char parity;
    // 5 to 8 map to their own size; the rows with 9 and 0 expect CS7.
    int dataBits;
    int stopBits;
    tcflag_t oddBefore; // PARODD as the device had it
    tcflag_t parityAfter; // PARENB and PARODD
    tcflag_t charSize;
    // Both the expected CSTOPB and, inverted, the state the line starts in.
    bool twoStopBits;
};

// GoogleTest finds this overload by the row's type and names the row in its messages instead of
// dumping the struct.
void PrintTo(const LineRow &row, std::ostream *out)
{
    *out << row.name;
}

// A pseudo-terminal always reports parity off, so "as the device had it"
// can only be shown with PARODD.
const LineRow lineRows[] = {
    {"Defaults", 'E', 7, 2, PARODD, PARENB, CS7, true},
    {"NoneClearsOnlyTheEnable", 'N', 8, 1, PARODD, PARODD, CS8, false},
    {"Odd", 'O', 6, 1, 0, PARENB | PARODD, CS6, false},
    {"LowerCaseKeepsOdd", 'e', 7, 2, PARODD, PARODD, CS7, true},
    {"LowerCaseKeepsNone", 'e', 7, 2, 0, 0, CS7, true},
    {"EmptyParityKeepsOdd", '\0', 7, 2, PARODD, PARODD, CS7, true},
    {"FiveBits", 'N', 5, 1, 0, 0, CS5, false},
    {"NineBitsGiveSeven", 'N', 9, 1, 0, 0, CS7, false},
    {"ZeroBitsGiveSeven", 'N', 0, 1, 0, 0, CS7, false},
    {"ThreeStopBitsGiveOne", 'N', 8, 3, 0, 0, CS8, false},
    {"ZeroStopBitsGiveOne", 'N', 8, 0, 0, 0, CS8, false},
};

class SerialLine : public SerialSetup, public ::testing::WithParamInterface<LineRow>
{
};

// Checks the settings the port asked for, as recorded, not what the terminal reports afterwards,
// because the terminal would show parity off whatever was asked.
TEST_P(SerialLine, RequestedFromTheDevice)
{
    const LineRow &row = GetParam();
    termios before = pty.slaveSettings();
    before.c_cflag &= ~(PARODD | CSTOPB);
    // The line starts with the opposite of the expected stop bits: Defaults wants two and starts
    // without CSTOPB, FiveBits wants one and starts with it. A port that left the bit alone would
    // fail in either case.
    before.c_cflag |= row.oddBefore | (row.twoStopBits ? 0 : CSTOPB);
    pty.setSlaveSettings(before);

    const int fd = nextDescriptor();
    // Counted after setSlaveSettings, so that only requests made while opening the port make up
    // the difference.
    const int calls = lastRequestedSettings().calls;
    PosixSerial port = openPort(9600, row.parity, row.dataBits, row.stopBits);
    ASSERT_TRUE(port.isConnected()) << port.errorText.toStdString();

    const RequestedSettings &requested = lastRequestedSettings();
    // Exactly one request while opening; with more, the record would show only the last of them.
    // The port is still open here, so the request that restores the line on closing has not come
    // yet.
    ASSERT_EQ(requested.calls, calls + 1);
    EXPECT_EQ(requested.fd, fd);
    EXPECT_EQ(requested.actions, TCSANOW);
    const tcflag_t flags = requested.settings.c_cflag;
    // Both bits are compared at once, so a leftover counts too: Defaults starts with PARODD and
    // expects PARENB alone, while NoneClearsOnlyTheEnable expects PARODD to survive.
    EXPECT_EQ(flags & (PARENB | PARODD), row.parityAfter);
    EXPECT_EQ(flags & CSIZE, row.charSize);
    EXPECT_EQ((flags & CSTOPB) != 0, row.twoStopBits);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialLine, ::testing::ValuesIn(lineRows), RowName());

// --- Speed ----------------------------------------------------------------

struct SpeedRow {
    const char *name;
    int rate;
    speed_t speed;
};

void PrintTo(const SpeedRow &row, std::ostream *out)
{
    *out << row.name;
}

// B0 is the termios speed for hanging up, and the first row pins that 0 is passed on as such, not
// treated as an unlisted rate. Only exact matches count: 9601 gives B2400, not B9600.
const SpeedRow speedRows[] = {
    {"Rate0", 0, B0},
    {"Rate300", 300, B300},
    {"Rate600", 600, B600},
    {"Rate1200", 1200, B1200},
    {"Rate2400", 2400, B2400},
    {"Rate4800", 4800, B4800},
    {"Rate9600", 9600, B9600},
    {"Rate19200", 19200, B19200},
    {"Rate38400", 38400, B38400},
    {"Rate57600", 57600, B57600},
    {"Rate115200", 115200, B115200},
    {"Rate230400", 230400, B230400},
    {"UnlistedRateFallsBackTo2400", 14400, B2400},
    {"NearMissFallsBackTo2400", 9601, B2400},
    {"NegativeFallsBackTo2400", -9600, B2400},
};

class SerialSpeed : public SerialSetup, public ::testing::WithParamInterface<SpeedRow>
{
};

TEST_P(SerialSpeed, BothDirections)
{
    const SpeedRow &row = GetParam();
    termios before = pty.slaveSettings();
    // No row expects B50, so a matching speed afterwards can only come from the port, in either
    // direction.
    cfsetospeed(&before, B50);
    cfsetispeed(&before, B50);
    pty.setSlaveSettings(before);

    PosixSerial port = openPort(row.rate);
    ASSERT_TRUE(port.isConnected()) << port.errorText.toStdString();

    // Read while the port is open, since closing it brings B50 back.
    const termios after = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&after), row.speed);
    EXPECT_EQ(cfgetispeed(&after), row.speed);
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialSpeed, ::testing::ValuesIn(speedRows), RowName());

// --- Raw line -------------------------------------------------------------

TEST_F(SerialSetup, RawLineWithoutFlowControlAndOtherFlagsKept)
{
    // Starts the line as far from raw as it can be checked: flags that must go are set, CREAD and
    // CLOCAL, which must come, are cleared. ECHOK, IUTF8, OCRNL and HUPCL are set as well, one in
    // each flag word, to show that the port changes single bits.
    termios cooked = pty.slaveSettings();
    cooked.c_lflag |= ICANON | ECHO | ECHOE | ECHONL | ISIG | ECHOK;
    cooked.c_iflag |= IXON | IXOFF | IXANY | IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR
        | ICRNL | IUTF8;
    cooked.c_oflag |= OPOST | ONLCR | OCRNL;
    cooked.c_cflag |= CRTSCTS | HUPCL;
    cooked.c_cflag &= ~(CREAD | CLOCAL);
    // Non-zero on purpose, so that the zeros expected below show that the port wrote them.
    cooked.c_cc[VMIN] = 5;
    cooked.c_cc[VTIME] = 3;
    pty.setSlaveSettings(cooked);

    PosixSerial port = openPort();
    ASSERT_TRUE(port.isConnected()) << port.errorText.toStdString();
    const termios raw = pty.slaveSettings();

    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ECHOE | ECHONL | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag
                  & (IXON | IXOFF | IXANY | IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR
                     | ICRNL),
              0u);
    EXPECT_EQ(raw.c_oflag & (OPOST | ONLCR), 0u);
    EXPECT_EQ(raw.c_cflag & CRTSCTS, 0u);
    // Compared with both bits, because a test for non-zero would pass with only one of them set.
    EXPECT_EQ(raw.c_cflag & (CREAD | CLOCAL), tcflag_t(CREAD | CLOCAL));
    // With both at zero a read returns at once with whatever is there, so waiting is left to the
    // port's own deadline.
    EXPECT_EQ(raw.c_cc[VMIN], 0);
    EXPECT_EQ(raw.c_cc[VTIME], 0);

    // A port that cleared a whole flag word instead of the bits it needs would fail on one of
    // these four.
    EXPECT_NE(raw.c_lflag & ECHOK, 0u);
    EXPECT_NE(raw.c_iflag & IUTF8, 0u);
    EXPECT_NE(raw.c_oflag & OCRNL, 0u);
    EXPECT_NE(raw.c_cflag & HUPCL, 0u);
}

// --- Device path and set-up failures --------------------------------------

// '@' stands for the pseudo-terminal's name below /dev/, e.g. "pts/3", and
// '%' for a scratch folder that holds a link DEV to /dev and a link tty to
// the pseudo-terminal: a path outside /dev opens what it names there.
struct PathRow {
    const char *name;
    const char *port;
    const char *errorText; // empty when the port opens
};

void PrintTo(const PathRow &row, std::ostream *out)
{
    *out << row.name;
}

// With a terminal named pts/3, "@" becomes "pts/3" and "/@" becomes "/pts/3", and both must open
// /dev/pts/3. "null" becomes /dev/null, which opens but is no terminal, so it fails one step later
// than a missing device.
const PathRow pathRows[] = {
    {"NameGetsDevPrefix", "@", ""},
    {"DevPathUnchanged", "/dev/@", ""},
    {"DevAnywhereInTheTextCounts", "//dev/@", ""},
    {"SlashNameStillBelowDev", "/@", ""},
    {"PathOutsideDevOpensAsItIs", "%/tty", ""},
    {"UpperCaseDevIsAPathOutsideDev", "%/DEV/@", ""},
    {"MissingPathOutsideDev", "%/gone", "Error 2 from open: No such file or directory"},
    {"MissingDevice", "/dev/hostlink-no-such-line", "Error 2 from open: No such file or directory"},
    {"NotATerminal", "null", "Error 25 from tcgetattr: Inappropriate ioctl for device"},
};

class SerialPath : public SerialSetup, public ::testing::WithParamInterface<PathRow>
{
};

TEST_P(SerialPath, OpensThatDeviceOrSaysWhy)
{
    const PathRow &row = GetParam();
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    // The text "/dev/" anywhere in a path counts as a device path, so a scratch folder below
    // /dev/shm, for instance, would turn the rows meant to lie outside /dev into something else.
    ASSERT_FALSE(scratch.path().contains(QLatin1String("/dev/")));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev"), scratch.filePath(QStringLiteral("DEV"))));
    ASSERT_TRUE(QFile::link(pty.slavePath(), scratch.filePath(QStringLiteral("tty"))));
    // Cuts the prefix off: "/dev/pts/3" leaves "pts/3".
    const QString name = pty.slavePath().mid(int(qstrlen("/dev/")));
    // '@' is replaced before '%', so an '@' in the scratch folder's own path stays untouched.
    const QString portText = QString::fromLatin1(row.port)
                                 .replace(QLatin1Char('@'), name)
                                 .replace(QLatin1Char('%'), scratch.path());
    const bool opens = *row.errorText == '\0';

    // Taken after the scratch folder and its links are made, immediately before the port opens, so
    // that it predicts the port's number.
    const int fd = nextDescriptor();
    {
        PosixSerial port(portText, 9600, 'E', 7, 2, 1000);
        EXPECT_EQ(port.isConnected(), opens);
        EXPECT_EQ(port.errorText, QString::fromLatin1(row.errorText));
        if (opens) {
            // The kernel reports the path with links resolved, so the rows that go through tty or
            // DEV must show the slave path too.
            EXPECT_EQ(linkTarget(fd), pty.slavePath());
        }
    }
    // The same number must be free again whether the port opened or not. NotATerminal matters most
    // here: its open succeeds and only the step after it fails.
    EXPECT_EQ(nextDescriptor(), fd) << "descriptor left open";
}

INSTANTIATE_TEST_SUITE_P(Rows, SerialPath, ::testing::ValuesIn(pathRows), RowName());

// --- The descriptor -------------------------------------------------------

TEST_F(SerialSetup, DescriptorIsNonBlockingAndNotInherited)
{
    const int fd = nextDescriptor();
    PosixSerial port = openPort();
    ASSERT_TRUE(port.isConnected());
    // Makes sure the predicted number really is the port's before its flags are judged.
    ASSERT_EQ(linkTarget(fd), pty.slavePath());

    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    // Non-blocking mode and access mode belong to the open file and come from F_GETFL;
    // close-on-exec belongs to the descriptor and comes from F_GETFD. The access mode is a field,
    // not a single bit, hence the mask.
    const int status = fcntl(fd, F_GETFL);
    EXPECT_NE(status & O_NONBLOCK, 0);
    EXPECT_EQ(status & O_ACCMODE, O_RDWR);
}

// A session leader without a terminal takes the first one it opens as its
// controlling terminal unless told not to; the host process must never get
// the line's hang-ups and signals that way.
TEST_F(SerialSetup, NeverBecomesTheControllingTerminal)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A forked child leads no process group, so setsid succeeds and leaves it leading a new
        // session without a controlling terminal, the state in which an open could acquire one.
        setsid();
        PosixSerial port = openPort();
        // /dev/tty opens only for a process that has a controlling terminal, so success here means
        // that the port's open acquired it.
        const int controlling = open("/dev/tty", O_RDWR | O_NOCTTY);
        // A port that did not open is reported first, since it would otherwise look like a pass.
        // _exit ends the child without running the test program's exit handlers or flushing output
        // buffers copied from the parent.
        _exit(!port.isConnected() ? 2 : controlling >= 0 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: the line became the controlling terminal, 2: not opened";
}

TEST_F(SerialSetup, MoveHandsTheDescriptorOver)
{
    const int fd = nextDescriptor();
    // Held by pointer so that the moved-from object can be destroyed while the new owner is still
    // in use.
    auto first = std::make_unique<PosixSerial>(openPort());
    ASSERT_TRUE(first->isConnected());
    {
        PosixSerial second(std::move(*first));
        first.reset();
        ASSERT_TRUE(isOpenDescriptor(fd)) << "the moved-from object closed the descriptor";

        const QByteArray command = "@00TS*\r";
        EXPECT_EQ(second.serialWrite(command), command.size());
        EXPECT_EQ(pty.take(command.size(), 1000), command);
    }
    EXPECT_FALSE(isOpenDescriptor(fd)) << "the destructor left the descriptor open";
}

TEST_F(SerialSetup, CloseTwiceLeavesAReusedNumberAlone)
{
    const int fd = nextDescriptor();
    {
        PosixSerial port = openPort();
        ASSERT_TRUE(port.isConnected());
        port.serialClose();
        ASSERT_FALSE(isOpenDescriptor(fd));

        // open returns the lowest free number, which is the one the port just gave up. A second
        // close that still remembered the old number would now close this file.
        const int reused = open("/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(reused, fd);
        port.serialClose();
    }
    // Checked after the block, so the port's destructor is covered as well as the second
    // serialClose.
    EXPECT_TRUE(isOpenDescriptor(fd)) << "a second close hit a descriptor that was not its own";
    close(fd);
}

} // namespace

namespace {

// Compares the flag words and both speeds field by field; the control characters in c_cc are not
// part of it.
bool sameLine(const termios &a, const termios &b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag
        && cfgetospeed(&a) == cfgetospeed(&b) && cfgetispeed(&a) == cfgetispeed(&b);
}

// Whoever opens the line next finds it as it was before this port.
TEST_F(SerialSetup, CloseGivesTheLineItsOwnSettingsBack)
{
    termios before = pty.slaveSettings();
    cfsetospeed(&before, B1200);
    cfsetispeed(&before, B1200);
    before.c_lflag |= ICANON | ECHO;
    pty.setSlaveSettings(before);
    // Read back because the terminal may not keep all it is given; the comparison needs what it
    // really reports.
    before = pty.slaveSettings();
    {
        PosixSerial port = openPort(19200);
        ASSERT_TRUE(port.isConnected());
        // Shows that the port did change the line; without a change, the check after closing would
        // prove nothing.
        ASSERT_FALSE(sameLine(pty.slaveSettings(), before));
    }
    EXPECT_TRUE(sameLine(pty.slaveSettings(), before));
}

} // namespace

// --- Which device is open ----------------------------------------------------

// A line's state is kept by device: two names of one device are one line,
// and two pseudo-terminals are two, each known by when it was made, since
// the next one made may get a number given before.
TEST_F(SerialSetup, IdentityNamesTheDeviceAndWhenAPseudoTerminalWasMade)
{
    QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString link = scratch.filePath(QStringLiteral("plc"));
    ASSERT_TRUE(QFile::link(pty.slavePath(), link));
    // Exists at the same time as the fixture's terminal, so the two cannot share a device number.
    Pty other;
    ASSERT_TRUE(other.isOpen());

    unsigned long long device = 0, linkedDevice = 0, otherDevice = 0;
    long long born = 0, linkedBorn = 0, otherBorn = 0;
    // The temporary port closes at the end of the statement, so the line is free again when the
    // next statement opens it through the link.
    ASSERT_TRUE(openPort().identity(&device, &born));
    ASSERT_TRUE(PosixSerial(link, 9600, 'E', 7, 2, 1000).identity(&linkedDevice, &linkedBorn));
    ASSERT_TRUE(PosixSerial(other.slavePath(), 9600, 'E', 7, 2, 1000).identity(&otherDevice, &otherBorn));

    EXPECT_EQ(linkedDevice, device);
    EXPECT_EQ(linkedBorn, born);
    EXPECT_NE(born, 0);
    EXPECT_NE(otherDevice, device);

    unsigned long long unopened = 0;
    long long unopenedBorn = 0;
    // A port that did not open has no device to name, and identity must say so by returning false.
    EXPECT_FALSE(PosixSerial(scratch.filePath(QStringLiteral("gone")), 9600, 'E', 7, 2, 1000)
                     .identity(&unopened, &unopenedBorn));
}

// A pseudo-terminal, like most USB adapters, has no RS-485 mode: the port
// says why and is not used, rather than driving a bus it cannot turn round.
TEST_F(SerialSetup, RS485ModeOnALineWithoutItFailsWithTheCause)
{
    PosixSerial port = openPort();
    // The line must open normally first, so that the failure below comes from the mode request
    // alone.
    ASSERT_TRUE(port.isConnected());
    EXPECT_FALSE(port.enableRs485(2, 3));
    // The failed request also closes a port that was open, so a caller cannot go on using the line
    // without the mode it asked for.
    EXPECT_FALSE(port.isConnected());
    // qemu-user passes no RS-485 request on to the kernel.
    EXPECT_TRUE(port.errorText == "RS-485 mode: Inappropriate ioctl for device" ||
                port.errorText == "RS-485 mode: Function not implemented")
        << port.errorText.toStdString();
}
