// What the program says after a call that timed out: the plugin's device
// text names the cause after the cycle's own beginning, or names none, and
// the advice follows the cause. A plugin that fails each call with a chosen
// text stands in for the driver, so that every text can be shown.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <ostream>

namespace {

// The line every row runs on: none of its settings is the default but the
// data bits, so that each setting the advice names is seen to be this one.
const QStringList lineOptions = {"--unit", "3", "--baud", "19200", "--parity", "O", "--stop-bits", "1"};

// The device text in a file that the failing plugin is given as its port.
class Advice : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    QString portWith(const char *deviceText)
    {
        QFile file(port());
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(deviceText);
        return port();
    }
    QString port() const { return folder.filePath(QStringLiteral("line")); }
    ProgramRun run(QStringList arguments)
    {
        arguments.insert(1, QStringLiteral("--plugin"));
        arguments.insert(2, QStringLiteral(FAILING_PLUGIN));
        return runHostlink(arguments + lineOptions);
    }

    QTemporaryDir folder;
};

struct AdviceRow {
    const char *name;
    const char *command; // read or write, of DM100:int16 and HR5.3:bool
    const char *deviceText;
    const char *advice; // the last line on standard error, after "hostlink: "; %1: the port; empty: none
};

void PrintTo(const AdviceRow &row, std::ostream *out)
{
    *out << row.name;
}

class Advices : public Advice, public ::testing::WithParamInterface<AdviceRow>
{
};

const char noAnswer[] = "no answer: check the unit number (3) and the line settings (19200 baud 7O1), or let "
                        "'hostlink scan --port %1 --line' find them";

const AdviceRow adviceRows[] = {
    {"BareRead", "read", "Timeout", noAnswer},
    {"BareWrite", "write", "Timeout reading", noAnswer},
    {"Nothing", "read", "Timeout: nothing came back", noAnswer},
    {"NothingToAWrite", "write", "Timeout reading: nothing came back", noAnswer},
    {"Damaged", "read", "Timeout: only damaged frames came back",
     "only damaged frames came back: check the baud rate, parity, data and stop bits (19200 baud 7O1) and the "
     "cable"},
    {"Misfits", "read", "Timeout: only frames of another unit or for another command came back",
     "frames of another unit or for another command came back: check the unit number (3) and that no other master "
     "or program shares the line"},
    {"EndCode", "read", "Timeout: the PLC answered end code 10: Parity error.",
     "the PLC refused with end code 10 (Parity error.): see to what the code names, on the PLC (its mode, its "
     "keyswitch) or on the line (19200 baud 7O1, the cable)"},
    {"EndCodeOutOfTheCatalogue", "write", "Timeout reading: the PLC answered end code 7F: ",
     "the PLC refused with end code 7F: see to what the code names, on the PLC (its mode, its keyswitch) or on the "
     "line (19200 baud 7O1, the cable)"},
    {"NotSent", "write", "Timeout reading: a command could not be sent whole",
     "a command could not be sent whole: the port takes nothing more; check that the adapter is still there and "
     "that no flow control holds the line, then try again"},
    {"Unfinished", "read", "Timeout: an answer began to come back but had not ended by the time-out",
     "an answer had not ended by the time-out: give a longer --timeout than 500 ms; the wait allows for answers at "
     "19200 baud, so check too that nothing on the line (a converter, a modem) is slower"},
    {"EchoOnly", "read", "Timeout: only the line's own echo came back",
     "only the line's own echo came back: check the unit number (3), that the unit is powered and wired (RS-485 "
     "A/B), and the line settings (19200 baud 7O1)"},
    {"WriteUnconfirmed", "write",
     "Timeout reading: the unit answered, but not the write: it may or may not be written",
     "the write's acknowledgement was lost: the value may or may not be written; read it back with 'hostlink read "
     "--port %1 --unit 3 --baud 19200 --parity O --stop-bits 1 DM100:int16 HR5.3:bool' before writing again"},
    {"NoTimeOut", "read", "Skipped: unit 3 answered nothing in 2 calls in a row; it is asked again in 100 ms", ""},
    {"NoTimeOutThatBeginsLikeOne", "read", "Timeouts", ""},
};

// The device text is shown as it came, and the advice, if any, is the one
// line of the program's own.
TEST_P(Advices, FollowTheCauseTheDeviceTextNames)
{
    const AdviceRow &row = GetParam();
    const QString port = portWith(row.deviceText);
    const bool write = QLatin1String(row.command) == QLatin1String("write");
    const QStringList items = write ? QStringList{"DM100:int16=5", "HR5.3:bool=1"}
                                    : QStringList{"DM100:int16", "HR5.3:bool"};
    const ProgramRun result = run(QStringList{fmt(row.command), "--port", port} + items);
    ASSERT_TRUE(result.finished);
    EXPECT_EQ(result.exitStatus, 2) << result.err.toStdString();
    EXPECT_EQ(result.outLines().value(3), "device error: " + fmt(row.deviceText) + " (" + port +
                                             ", unit 3, 19200 baud 7O1, time-out 500 ms, blocks of " +
                                             (write ? "29" : "30") + " words)")
        << result.out.toStdString();
    const QString advice = fmt(row.advice);
    EXPECT_EQ(result.err, advice.isEmpty() ? QString() : "hostlink: " + advice.arg(port) + "\n");
}

INSTANTIATE_TEST_SUITE_P(Cli, Advices, ::testing::ValuesIn(adviceRows), RowName());

// A watch counts a round that timed out with a cause as a time-out, and
// gives the cause's advice once; a scan takes it for a unit that is not
// there, not for a line it cannot use.
TEST_F(Advice, WatchAndScanTakeATimeOutWithItsCauseForOne)
{
    const QString port = portWith("Timeout: only damaged frames came back");
    const ProgramRun watch = run({"watch", "--port", port, "--count", "2", "--interval", "1", "DM100:int16"});
    ASSERT_TRUE(watch.finished);
    EXPECT_EQ(watch.exitStatus, 2);
    EXPECT_EQ(watch.err, "hostlink: only damaged frames came back: check the baud rate, parity, data and stop bits "
                         "(19200 baud 7O1) and the cable\n"
                         "hostlink: 2 rounds, 0 items answered, 2 time-outs, 0 errors\n");

    const ProgramRun scan = run({"scan", "--port", port, "--units", "2-3"});
    ASSERT_TRUE(scan.finished);
    EXPECT_EQ(scan.exitStatus, 1) << scan.err.toStdString();
    EXPECT_EQ(scan.out, "no unit answered: units 2 to 3 at 1 line setting\n");
}

} // namespace
