#include "hostlinkprogram.h"

#include "tools/simulatedplc.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <csignal>
#include <ostream>
#include <vector>

// Readable failure output; gtest finds it by argument lookup.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace {

// Words as the PLC holds them, from the item's own address upwards; the
// floating-point patterns are IEEE 754 as Python's struct module gives them.
struct MemoryRow {
    const char *item;
    char area;
    int firstWord;
    std::vector<quint16> words;
    const char *value; // as the program prints it
    const char *type;  // the type's name in the output
};

const MemoryRow readRows[] = {
    {"DM100:int16", 'D', 100, {0xFFD6}, "-42", "int16"},
    {"D200:real", 'D', 200, {0x0FD0, 0x4049}, "3.14159", "real"},
    {"DM110:DWord", 'D', 110, {0xE240, 0x0001}, "123456", "dword"},
    {"hr5.3:bool", 'H', 5, {0x0008}, "1", "bool"},
    {"DM120:ascii", 'D', 120, {0x4B4F}, "OK", "ascii"},
    {"DM130:bcd16", 'D', 130, {0x1234}, "1234", "bcd16"},
    {"CIO12:4", 'I', 12, {0xFFFF}, "65535", "uint16"},
    {"AR3:lreal", 'A', 3, {0x0000, 0x0000, 0x0000, 0xC004}, "-2.5", "lreal"},
};

// The value sits after "=" in the item; HR5 holds 0x0101 before the write.
const MemoryRow writeRows[] = {
    {"DM100:int16=-42", 'D', 100, {0xFFD6}, "-42", "int16"},
    {"DM102:real=3.14159", 'D', 102, {0x0FD0, 0x4049}, "3.14159", "real"},
    {"DM110:dword=123456", 'D', 110, {0xE240, 0x0001}, "123456", "dword"},
    {"HR5.3:bool=1", 'H', 5, {0x0109}, "1", "bool"},
    {"DM120:ascii=OK", 'D', 120, {0x4B4F}, "OK", "ascii"},
    {"DM130:bcd16=1234", 'D', 130, {0x1234}, "1234", "bcd16"},
    {"DM140:int32=-100000", 'D', 140, {0x7960, 0xFFFE}, "-100000", "int32"},
    {"LR7:lreal=-2.5", 'L', 7, {0x0000, 0x0000, 0x0000, 0xC004}, "-2.5", "lreal"},
};

const QString areaDesignationError =
    QStringLiteral(" PLC: An incorrect data area designation was made for READ or WRITE.");
const QRegularExpression timeStamp(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}  "));

QString fmt(const char *text)
{
    return QString::fromUtf8(text);
}

// The rows of the table that follows a heading line, as item -> last column.
QMap<QString, QString> tableValues(const QStringList &lines, int from)
{
    QMap<QString, QString> values;
    for (int i = from; i < lines.size() && !lines[i].endsWith(QLatin1Char(':')); ++i) {
        const QStringList cells = lines[i].split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cells.size() >= 4 && cells[0] != QLatin1String("ITEM"))
            values.insert(cells[0], cells.mid(3).join(QLatin1Char(' ')));
    }
    return values;
}

class CliTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(plc.start()) << plc.errorText().toStdString(); }

    QStringList onPlc(QStringList arguments) const
    {
        arguments.insert(1, QStringLiteral("--port"));
        arguments.insert(2, plc.devicePath());
        return arguments;
    }

    SimulatedPlc plc;
};

TEST_F(CliTest, ReadShowsEveryTypeAsJsonWithThePluginLogApart)
{
    QStringList arguments = {QStringLiteral("read"), QStringLiteral("--json"), QStringLiteral("--verbose")};
    for (const MemoryRow &row : readRows) {
        for (size_t i = 0; i < row.words.size(); ++i)
            plc.setWord(row.area, row.firstWord + int(i), row.words[i]);
        arguments.append(fmt(row.item));
    }
    const ProgramRun run = runHostlink(onPlc(arguments));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();

    const QJsonObject document = run.json();
    EXPECT_EQ(document.value("command").toString(), "read");
    EXPECT_TRUE(document.value("deviceError").isNull());
    const QJsonArray items = document.value("items").toArray();
    ASSERT_EQ(items.size(), int(std::size(readRows)));
    for (int i = 0; i < items.size(); ++i) {
        const MemoryRow &row = readRows[i];
        SCOPED_TRACE(row.item);
        const QJsonObject item = items[i].toObject();
        EXPECT_EQ(item.value("item").toString(), fmt(row.item));
        EXPECT_EQ(item.value("address").toString(), fmt(row.item).section(':', 0, 0));
        EXPECT_EQ(item.value("type").toString(), fmt(row.type));
        EXPECT_EQ(item.value("value").toString(), fmt(row.value));
        EXPECT_TRUE(item.value("error").isNull());
    }
    EXPECT_TRUE(run.err.contains("Locking peripheral " + plc.devicePath() + "\n")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Reading DM100:int16 Memory: DM100 Data type: Signed 16 bits Integer\n"));
}

TEST_F(CliTest, WriteStoresEveryTypeInPlcMemoryAndTouchesNothingElse)
{
    plc.setWord('H', 5, 0x0101);
    QStringList arguments = {QStringLiteral("write")};
    for (const MemoryRow &row : writeRows)
        arguments.append(fmt(row.item));
    const ProgramRun run = runHostlink(onPlc(arguments));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.out.toStdString() << run.err.toStdString();

    const QMap<QString, QString> shown = tableValues(run.outLines(), 0);
    for (const MemoryRow &row : writeRows) {
        SCOPED_TRACE(row.item);
        for (size_t i = 0; i < row.words.size(); ++i)
            EXPECT_EQ(plc.word(row.area, row.firstWord + int(i)), row.words[i]) << "word " << i;
        EXPECT_EQ(plc.word(row.area, row.firstWord + int(row.words.size())), 0) << "the word after the item";
        EXPECT_EQ(shown.value(fmt(row.item).section('=', 0, 0)), fmt(row.value));
    }
}

TEST_F(CliTest, ARefusedWriteIsThatItemsErrorAndTheNextItemIsStillWritten)
{
    const ProgramRun run =
        runHostlink(onPlc({QStringLiteral("write"), QStringLiteral("--json"), QStringLiteral("DM100:int16=abc"),
                           QStringLiteral("DM101:int16=7")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].toObject().value("error").toString(), "System: Data provided  invalid");
    EXPECT_TRUE(items[0].toObject().value("value").isNull());
    EXPECT_EQ(items[1].toObject().value("value").toString(), "7");
    EXPECT_EQ(plc.word('D', 100), 0);
    EXPECT_EQ(plc.word('D', 101), 7);
}

TEST_F(CliTest, APlcErrorIsShownAsThePluginWroteItInItsRowOfTheTable)
{
    plc.setWord('D', 100, 5);
    plc.setWord('D', 101, 6);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "15";
    plc.setBehaviourFor(1, refuse);

    const ProgramRun run = runHostlink(onPlc({QStringLiteral("read"), QStringLiteral("DM100:int16"),
                                              QStringLiteral("DM101:int16"), QStringLiteral("DM102:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), 4) << run.out.toStdString();
    // Aligned: every row's last column starts under the heading "VALUE".
    const int column = lines[0].indexOf("VALUE");
    EXPECT_EQ(lines[1].mid(column), "5");
    EXPECT_EQ(lines[2].mid(column), "error:" + areaDesignationError);
    EXPECT_EQ(lines[3].mid(column), "0");
    EXPECT_TRUE(lines[2].startsWith("DM101:int16  DM101    int16  ")) << lines[2].toStdString();
}

TEST_F(CliTest, ASilentPlcIsADeviceTimeout)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviour(silent);
    const ProgramRun run =
        runHostlink(onPlc({QStringLiteral("read"), QStringLiteral("--timeout"), QStringLiteral("300"),
                           QStringLiteral("--json"), QStringLiteral("DM100:int16"), QStringLiteral("DM101:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    const QJsonObject document = run.json();
    EXPECT_EQ(document.value("deviceError").toString(), "Timeout");
    for (const QJsonValue &item : document.value("items").toArray()) {
        EXPECT_TRUE(item.toObject().value("value").isNull());
        EXPECT_TRUE(item.toObject().value("error").isNull());
    }
    // A dead line costs one time-out, not one per item.
    EXPECT_EQ(plc.commandCount(), 1);
}

TEST(Cli, APortThatCannotBeOpenedIsADeviceFailure)
{
    const ProgramRun run = runHostlink({QStringLiteral("read"), QStringLiteral("--port"),
                                        QStringLiteral("/dev/hostlink-test-no-such-line"),
                                        QStringLiteral("DM100:int16")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.outLines().contains("device error: Error initializing serial port")) << run.out.toStdString();
}

TEST_F(CliTest, WatchPrintsATimeStampedLineForEachChangeOnly)
{
    plc.setWord('D', 100, 5);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "15";
    plc.setBehaviourFor(1, refuse);

    // Rounds: 5, the PLC's refusal, 5 again, 5 unchanged.
    const ProgramRun run = runHostlink(onPlc({QStringLiteral("watch"), QStringLiteral("--count"), QStringLiteral("4"),
                                              QStringLiteral("--interval"), QStringLiteral("0"),
                                              QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(plc.commandCount(), 4);
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const QStringList expected = {"DM100:int16  5", "DM100:int16  error:" + areaDesignationError, "DM100:int16  5"};
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_TRUE(timeStamp.match(lines[i]).hasMatch()) << lines[i].toStdString();
        EXPECT_EQ(lines[i].mid(25), expected[i]);
    }
}

TEST_F(CliTest, WatchTellsWhenTheDeviceFailsAndRecoversButNotTheUnchangedValue)
{
    plc.setWord('D', 100, 5);
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(1, silent);

    const ProgramRun run = runHostlink(onPlc({QStringLiteral("watch"), QStringLiteral("--count"), QStringLiteral("3"),
                                              QStringLiteral("--interval"), QStringLiteral("0"),
                                              QStringLiteral("--timeout"), QStringLiteral("300"),
                                              QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    QStringList shown;
    for (const QString &line : run.outLines())
        shown.append(line.mid(25));
    EXPECT_EQ(shown, QStringList({"DM100:int16  5", "device       error: Timeout", "device       ok"}));
}

TEST_F(CliTest, WatchEndsCleanlyOnSigintAndSigterm)
{
    plc.setWord('D', 100, 5);
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        RunningHostlink watch(onPlc({QStringLiteral("watch"), QStringLiteral("--interval"), QStringLiteral("20"),
                                     QStringLiteral("DM100:int16")}));
        ASSERT_TRUE(watch.started());
        EXPECT_TRUE(watch.nextLine().endsWith("DM100:int16  5"));
        const ProgramRun end = watch.stopWith(signal);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.exitStatus, 0) << end.out.toStdString() << end.err.toStdString();
    }
}

TEST(Cli, SimulateServesItsUnitOnThePrintedDeviceUntilSignalled)
{
    for (int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        RunningHostlink simulator({QStringLiteral("simulate"), QStringLiteral("--unit"), QStringLiteral("3")});
        ASSERT_TRUE(simulator.started());
        const QString path = simulator.nextLine();
        ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();

        const ProgramRun client = runHostlink({QStringLiteral("write"), QStringLiteral("--port"), path,
                                               QStringLiteral("--unit"), QStringLiteral("3"),
                                               QStringLiteral("DM7:int16=-7")});
        EXPECT_EQ(client.exitStatus, 0) << client.out.toStdString();
        const ProgramRun end = simulator.stopWith(signal);
        ASSERT_TRUE(end.finished);
        EXPECT_EQ(end.exitStatus, 0);
    }
}

TEST(Cli, SimulateOptionReadsFromAFreshPlcOfTheGivenUnit)
{
    const ProgramRun run = runHostlink({QStringLiteral("read"), QStringLiteral("--simulate"), QStringLiteral("--unit"),
                                        QStringLiteral("42"), QStringLiteral("--json"), QStringLiteral("DM100:int16"),
                                        QStringLiteral("HR5.3:bool")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    for (const QJsonValue &item : run.json().value("items").toArray())
        EXPECT_EQ(item.toObject().value("value").toString(), "0");
}

TEST(Cli, DemoReadsBackWhatItWrote)
{
    const ProgramRun run = runHostlink({QStringLiteral("demo")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.out.toStdString() << run.err.toStdString();
    const QStringList lines = run.outLines();
    const int readBack = lines.indexOf("Read back:");
    ASSERT_GE(readBack, 0) << run.out.toStdString();
    const QMap<QString, QString> expected = {
        {"DM100:int16", "-42"}, {"DM102:real", "3.14159"}, {"DM104:int32", "-100000"}, {"DM110:dword", "123456"},
        {"DM120:ascii", "OK"},  {"DM130:bcd16", "1234"},    {"DM140:lreal", "-2.5"},   {"HR5.3:bool", "1"},
        {"HR5:word", "265"}, // 0x0101 with bit 3 set
    };
    EXPECT_EQ(tableValues(lines, readBack + 1), expected);
}

struct UsageRow {
    const char *name;
    std::vector<const char *> arguments;
    const char *message;
};

void PrintTo(const UsageRow &row, std::ostream *out)
{
    *out << row.name;
}

class UsageErrors : public ::testing::TestWithParam<UsageRow>
{
};

TEST_P(UsageErrors, AreExplainedWithTheUsageAndStatus64)
{
    QStringList arguments;
    for (const char *argument : GetParam().arguments)
        arguments.append(fmt(argument));
    const ProgramRun run = runHostlink(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 64);
    EXPECT_TRUE(run.err.startsWith("hostlink: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(fmt(GetParam().message))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains("Usage: hostlink")) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(
        UsageRow{"NoCommand", {}, "no command given"},
        UsageRow{"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'"},
        UsageRow{"UnknownType", {"read", "--port", "ttyUSB0", "DM100:float"}, "unknown type 'float' in 'DM100:float'"},
        UsageRow{"NoType", {"read", "--port", "ttyUSB0", "DM100"}, "malformed item 'DM100'"},
        UsageRow{"NoAddress", {"read", "--port", "ttyUSB0", ":int16"}, "malformed item ':int16'"},
        UsageRow{"NoItems", {"read", "--port", "ttyUSB0"}, "no items"},
        UsageRow{"NoPort", {"read", "DM100:int16"}, "no port: give --port PORT"},
        UsageRow{"PortAndSimulate", {"read", "--port", "ttyUSB0", "--simulate", "DM100:int16"}, "exclude each other"},
        UsageRow{"WriteWithoutValue", {"write", "--port", "ttyUSB0", "DM100:int16"}, "ADDRESS:TYPE=VALUE"},
        UsageRow{"BoolNeitherZeroNorOne", {"write", "--port", "ttyUSB0", "HR5.3:bool=2"},
                 "a bool is written as 0 or 1"},
        UsageRow{"BadParity", {"read", "--port", "ttyUSB0", "--parity", "X", "DM100:int16"},
                 "--parity must be N, E or O"},
        UsageRow{"UnofferedBaud", {"read", "--port", "ttyUSB0", "--baud", "9601", "DM100:int16"},
                 "--baud must be one of"},
        UsageRow{"UnknownOption", {"read", "--colour", "DM100:int16"}, "Unknown option 'colour'"}),
    [](const ::testing::TestParamInfo<UsageRow> &info) { return std::string(info.param.name); });

struct PluginRow {
    const char *name;
    const char *path; // nullptr: a text file made by the test
    const char *message; // %1: the path
};

void PrintTo(const PluginRow &row, std::ostream *out)
{
    *out << row.name;
}

class BadPlugins : public CliTest, public ::testing::WithParamInterface<PluginRow>
{
};

TEST_P(BadPlugins, AreTurnedAwayWithStatus69BeforeAnythingIsSent)
{
    QTemporaryFile textFile;
    ASSERT_TRUE(textFile.open());
    textFile.write("not a plugin\n");
    textFile.close();
    const QString path = GetParam().path ? fmt(GetParam().path) : textFile.fileName();

    const ProgramRun run =
        runHostlink(onPlc({QStringLiteral("read"), QStringLiteral("--plugin"), path, QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 69);
    EXPECT_TRUE(run.err.contains(fmt(GetParam().message).arg(path))) << run.err.toStdString();
    EXPECT_EQ(run.out, QString());
    EXPECT_EQ(plc.commandCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BadPlugins,
    ::testing::Values(PluginRow{"Missing", "/nonexistent/libOmronHostlink.so", "no plugin at %1"},
                      PluginRow{"NoQtPlugin", nullptr, "%1 is no Qt plugin"},
                      PluginRow{"OtherInterface", WRONG_INTERFACE_PLUGIN, "%1 is no Host Link plugin"},
                      PluginRow{"OtherClass", WRONG_CLASS_PLUGIN, "%1 is no Host Link plugin"}),
    [](const ::testing::TestParamInfo<PluginRow> &info) { return std::string(info.param.name); });

} // namespace
