#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/clientline.h"
#include "tests/support/markers.h"
#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"
#include "tools/simulatedplc.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QJsonArray>
#include <QProcess>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <csignal>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <ostream>
#include <vector>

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
    {"SR12:4", 'R', 12, {0xFFFF}, "65535", "uint16"},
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
// The line settings that every device error names, the blocks where there are.
const QRegularExpression lineSettings(
    QStringLiteral(", unit \\d+, \\d+ baud \\d[NEO]\\d, time-out \\d+ ms(, blocks of \\d+ words)?\\)$"));

// A Host Link frame's check sequence: the XOR of its characters in hex.
QString sealed(const QString &text)
{
    quint8 fcs = 0;
    for (QChar c : text)
        fcs ^= quint8(c.toLatin1());
    return text + QStringLiteral("%1*").arg(fcs, 2, 16, QLatin1Char('0')).toUpper();
}

// The lines of a trace among the rest of standard error, each as its label,
// one space, and what follows.
QStringList traceLines(const QString &err)
{
    const QRegularExpression traced(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                       "(port|hostlink -> PLC|hostlink -x PLC|PLC -> hostlink|PLC -> dropped) +(.*)$"));
    QStringList shown;
    for (const QString &line : err.split('\n')) {
        const QRegularExpressionMatch match = traced.match(line);
        if (match.hasMatch())
            shown.append(match.captured(1) + " " + match.captured(2));
    }
    return shown;
}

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
    // Each log line after the time it was written at, as the trace stamps frames.
    const QString stamp = QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3} ");
    const QStringList errLines = run.err.split('\n');
    for (const QString &logged : {"Locking peripheral " + plc.devicePath(),
                                  QStringLiteral("Reading DM100:int16 Memory: DM100 Data type: Signed 16 bits Integer")}) {
        const QRegularExpression line(stamp + QRegularExpression::escape(logged) + "$");
        EXPECT_TRUE(errLines.indexOf(line) >= 0) << logged.toStdString() << " in " << run.err.toStdString();
    }
}

// DM0 to DM99, three bits across a word's end and two Int32: one command
// for each span of at most 30 words, the items in the order named.
TEST_F(CliTest, ReadNamesItemsByCountAndReadsThemInBlocks)
{
    for (int word = 0; word < 100; ++word)
        plc.setWord('D', word, quint16(word * 601 + 7));
    plc.setWord('H', 5, 0x8000);
    plc.setWord('H', 6, 0x0000);
    plc.setWord('D', 200, 0xFFFE);
    plc.setWord('D', 201, 0xFFFF);
    plc.setWord('D', 202, 5);
    const ProgramRun run = runHostlink(onPlc({"read", "--json", "--block-words", "30", "DM0:int16*100",
                                              "HR5.14:bool*3", "DM200:Int32*2"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();

    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 105);
    for (int word = 0; word < 100; ++word) {
        const QJsonObject item = items[word].toObject();
        EXPECT_EQ(item.value("item").toString(), QStringLiteral("DM%1:int16").arg(word));
        EXPECT_EQ(item.value("value").toString(), QString::number(qint16(word * 601 + 7))) << word;
    }
    const QStringList rest = {"HR5.14:bool=0", "HR5.15:bool=1", "HR6.0:bool=0", "DM200:Int32=-2", "DM202:Int32=5"};
    for (int i = 0; i < rest.size(); ++i) {
        const QJsonObject item = items[100 + i].toObject();
        EXPECT_EQ(item.value("item").toString() + "=" + item.value("value").toString(), rest[i]);
    }
    QList<int> words;
    for (const QByteArray &command : withoutMarkers(plc.commands()))
        words.append(command.mid(9, 4).toInt());
    EXPECT_EQ(words, (QList<int>{30, 30, 30, 10, 4, 2}));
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

// Values that do not come back as typed: 2^53 + 1 has no double, 2.5e-3 is
// shown as a read shows it. What write prints is what a read then prints.
TEST_F(CliTest, WriteShowsEachValueAsTheReadOfItShowsIt)
{
    const struct {
        const char *item;
        const char *shown;
    } rows[] = {{"DM32:lreal=9007199254740993", "9007199254740992"},
                {"DM4:real=2.5e-3", "0.0025"},
                {"DM6:real=0.1", "0.1"},
                {"DM1:int16=+5", "5"},
                {"DM2:bcd16=42", "0042"},
                {"DM3:string16=1010", "0000000000001010"},
                {"DM40:word=007", "7"}};
    QStringList write = {QStringLiteral("write"), QStringLiteral("--json")};
    QStringList read = {QStringLiteral("read"), QStringLiteral("--json")};
    for (const auto &row : rows) {
        write.append(fmt(row.item));
        read.append(fmt(row.item).section('=', 0, 0));
    }
    const ProgramRun written = runHostlink(onPlc(write));
    ASSERT_TRUE(written.finished);
    EXPECT_EQ(written.exitStatus, 0) << written.err.toStdString();
    const ProgramRun readBack = runHostlink(onPlc(read));
    ASSERT_TRUE(readBack.finished);
    const QJsonArray writtenItems = written.json().value("items").toArray();
    const QJsonArray readItems = readBack.json().value("items").toArray();
    ASSERT_EQ(writtenItems.size(), int(std::size(rows)));
    ASSERT_EQ(readItems.size(), int(std::size(rows)));
    for (int i = 0; i < writtenItems.size(); ++i) {
        SCOPED_TRACE(rows[i].item);
        EXPECT_EQ(writtenItems[i].toObject().value("value").toString(), fmt(rows[i].shown));
        EXPECT_EQ(readItems[i].toObject().value("value").toString(), fmt(rows[i].shown));
    }
    // A read takes one word of an ascii item; the text written is all of them.
    const ProgramRun text = runHostlink(onPlc({"write", "DM10:ascii=HELLO"}));
    EXPECT_EQ(tableValues(text.outLines(), 0).value("DM10:ascii"), "HELLO");
    EXPECT_EQ(plc.word('D', 12), 'O');
}

// Neighbouring words in one frame and the bits of one word in one read and
// one write: all items go to the plugin in one call.
TEST_F(CliTest, WriteWithBlockWordsSendsNeighboursInOneCommand)
{
    plc.setWord('H', 5, 0x0100);
    const ProgramRun run = runHostlink(onPlc({"write", "--json", "--block-words", "29", "DM10:int16=-1",
                                              "DM11:int32=65537", "DM13:int16=3", "HR5.0:bool=1",
                                              "HR5.8:bool=0", "HR5.2:bool=1"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_EQ(run.json().value("items").toArray().size(), 6);
    const QList<QByteArray> commands = withoutMarkers(plc.commands());
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[0].left(25), QByteArray("@00WD0010FFFF000100010003"));
    EXPECT_EQ(commands[1].left(13), QByteArray("@00RH00050001"));
    EXPECT_EQ(commands[2].left(13), QByteArray("@00WH00050005"));
    EXPECT_EQ(plc.word('D', 12), 1);
    EXPECT_EQ(plc.word('H', 5), 0x0005);
}

// EM items name their bank; a count runs on within it, and a bank the PLC
// lacks is the item's error with the next step on standard error.
TEST_F(CliTest, EmItemsAreWrittenAndReadInTheirBank)
{
    const ProgramRun written =
        runHostlink(onPlc({"write", "--json", "E0_100:int32=123456789", "ec_9999.15:bool=1"}));
    ASSERT_TRUE(written.finished);
    EXPECT_EQ(written.exitStatus, 0) << written.err.toStdString();
    EXPECT_EQ(plc.word('E', 100, 0), 0xCD15);
    EXPECT_EQ(plc.word('E', 101, 0), 0x075B);
    EXPECT_EQ(plc.word('E', 9999, 0xC), 0x8000);
    EXPECT_EQ(plc.word('E', 100, 0xC), 0);

    const ProgramRun read =
        runHostlink(onPlc({"read", "E0_100:int32", "EC_9999.15:bool", "E0_100:word*2", "ED_1:int16"}));
    ASSERT_TRUE(read.finished);
    EXPECT_EQ(read.exitStatus, 1);
    const QMap<QString, QString> shown = tableValues(read.outLines(), 0);
    EXPECT_EQ(shown.value("E0_100:int32"), "123456789");
    EXPECT_EQ(shown.value("EC_9999.15:bool"), "1");
    EXPECT_EQ(shown.value("E0_100:word"), "52501");
    EXPECT_EQ(shown.value("E0_101:word"), "1883");
    EXPECT_EQ(shown.value("ED_1:int16"), "error:" + areaDesignationError);
    EXPECT_TRUE(read.err.contains("hostlink: the PLC has no EM bank D, or no word 1 in it (ED_1): CS/CJ CPUs have "
                                  "banks 0 to C"))
        << read.err.toStdString();
}

// The commands of an item area's header among the others, markers and
// status reads aside.
int commandsOf(const QList<QByteArray> &commands, const char *header)
{
    int count = 0;
    for (const QByteArray &command : withoutMarkers(commands))
        count += command.mid(3, 2) == header ? 1 : 0;
    return count;
}

struct PlannedRow {
    const char *name;
    std::vector<const char *> options;
    int reads;  // of the area's words
    int writes; // write: of the area's words
};

void PrintTo(const PlannedRow &row, std::ostream *out)
{
    *out << row.name;
}

class PlannedReads : public CliTest, public ::testing::WithParamInterface<PlannedRow>
{
};

// A hundred neighbouring words: by default in reads of 30, with
// --block-words 1 a read each, the same values either way.
TEST_P(PlannedReads, OfAHundredWordsTakeTheCommandsOfTheBlocks)
{
    const PlannedRow &row = GetParam();
    for (int word = 0; word < 100; ++word)
        plc.setWord('D', word, quint16(word * 653 + 11));
    QStringList arguments = {"read", "--json"};
    for (const char *option : row.options)
        arguments.append(fmt(option));
    const ProgramRun run = runHostlink(onPlc(arguments + QStringList{"DM0:word*100"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 100);
    for (int word = 0; word < 100; ++word)
        EXPECT_EQ(items[word].toObject().value("value").toString(), QString::number(quint16(word * 653 + 11)))
            << "DM" << word;
    EXPECT_EQ(commandsOf(plc.commands(), "RD"), row.reads);
}

INSTANTIATE_TEST_SUITE_P(Cli, PlannedReads,
                         ::testing::Values(PlannedRow{"ByDefault", {}, 4, 0},
                                           PlannedRow{"OneWordEach", {"--block-words", "1"}, 100, 0}),
                         RowName());

class PlannedWrites : public CliTest, public ::testing::WithParamInterface<PlannedRow>
{
};

// Sixteen bits of one word, a mix of 0 and 1, named one after the other:
// by default the word is written whole, with no read, as there is nothing
// of it to keep; with --block-words 1 each bit takes a read and a write.
TEST_P(PlannedWrites, OfAllBitsOfAWordTakeTheCommandsOfTheBlocks)
{
    const PlannedRow &row = GetParam();
    const quint16 pattern = 0xA5C3;
    plc.setWord('H', 5, quint16(~pattern));
    QStringList arguments = {"write"};
    for (const char *option : row.options)
        arguments.append(fmt(option));
    for (int bit = 0; bit < 16; ++bit)
        arguments.append(QStringLiteral("HR5.%1:bool=%2").arg(bit).arg((pattern >> bit) & 1));
    const ProgramRun run = runHostlink(onPlc(arguments));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_EQ(plc.word('H', 5), pattern);
    EXPECT_EQ(commandsOf(plc.commands(), "RH"), row.reads);
    EXPECT_EQ(commandsOf(plc.commands(), "WH"), row.writes);
}

INSTANTIATE_TEST_SUITE_P(Cli, PlannedWrites,
                         ::testing::Values(PlannedRow{"ByDefault", {}, 0, 1},
                                           PlannedRow{"OneBitEach", {"--block-words", "1"}, 16, 16}),
                         RowName());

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

// A PLC in RUN mode refuses writes with end code 01; the PLC's own text says
// to change the mode but not to which, nor how.
TEST_F(CliTest, AWriteRefusedInRunModeSaysWhichModesTakeWritesAndTheCommandThatChangesIt)
{
    const QString hint = "hostlink: the PLC is in RUN mode, in which it refuses writes: writes need MONITOR or "
                         "PROGRAM mode. 'hostlink mode --port " + plc.devicePath() + " --unit 0 monitor' changes "
                         "it to MONITOR, in which the program runs on and takes writes; a mode change changes what "
                         "the machine does, so make it only when that is safe\n";
    for (const char *endCode : {"01", "15"}) {
        SCOPED_TRACE(endCode);
        SimulatedPlc::Behaviour refuse;
        refuse.endCode = endCode;
        plc.setBehaviourFor(plc.commandCount() + FirstItemCommand, refuse);
        const ProgramRun run = runHostlink(onPlc({"write", "--json", "DM100:int16=5"}));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 1);
        const QString error = run.json().value("items").toArray().first().toObject().value("error").toString();
        EXPECT_TRUE(error.startsWith(" PLC: ")) << error.toStdString();
        const bool runMode = QByteArray(endCode) == "01";
        EXPECT_EQ(error.contains("RUN mode"), runMode) << error.toStdString();
        EXPECT_EQ(run.err.contains(hint), runMode) << run.err.toStdString();
    }
    EXPECT_EQ(plc.word('D', 100), 0);
}

// The PLC's state is read by its name and a type, as memory is.
TEST_F(CliTest, ReadShowsThePlcsStateByNameAsTextOrNumber)
{
    plc.setMode(SimulatedPlc::Mode::Run);
    plc.setMessage("PUMP 2 OVERLOAD");
    const ProgramRun run = runHostlink(onPlc({"read", "--json", "_MODE:ascii", "_mode:int16", "_MESSAGE:ascii"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 3);
    const char *const values[] = {"RUN", "3", "PUMP 2 OVERLOAD"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(items[i].toObject().value("value").toString(), fmt(values[i])) << i;
        EXPECT_TRUE(items[i].toObject().value("error").isNull()) << i;
    }
}

TEST_F(CliTest, APlcErrorIsShownAsThePluginWroteItInItsRowOfTheTable)
{
    plc.setWord('D', 100, 5);
    plc.setWord('D', 101, 6);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "15";
    plc.setBehaviourFor(FirstItemCommand + 1, refuse);

    // One command per item, so that the refusal is DM101's alone.
    const ProgramRun run = runHostlink(onPlc({"read", "--block-words", "1", "DM100:int16", "DM101:int16",
                                              "DM102:int16"}));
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
    EXPECT_EQ(document.value("deviceError").toString(), "Timeout: nothing came back");
    for (const QJsonValue &item : document.value("items").toArray()) {
        EXPECT_TRUE(item.toObject().value("value").isNull());
        EXPECT_TRUE(item.toObject().value("error").isNull());
    }
    // A dead line costs the wait for the first marker, not one per item: no
    // item's command went out.
    EXPECT_TRUE(withoutMarkers(plc.commands()).isEmpty());
    EXPECT_EQ(run.err, "hostlink: no answer: check the unit number (0) and the line settings (9600 baud 7E2), or "
                       "let 'hostlink scan --port " + plc.devicePath() + " --line' find them\n");
}

struct LostAcknowledgementRow {
    const char *name;
    std::vector<const char *> options;
    int silentCommand; // the write whose acknowledgement is lost
    const char *readBack;
};

void PrintTo(const LostAcknowledgementRow &row, std::ostream *out)
{
    *out << row.name;
}

class LostAcknowledgements : public CliTest, public ::testing::WithParamInterface<LostAcknowledgementRow>
{
};

// The unit answers the line's status read, its marker and the first write,
// not the second: that item may be written, and the advice reads it back,
// it alone. Written in one command, both items may be, and are read back.
TEST_P(LostAcknowledgements, AreReadBackByTheAdvice)
{
    const LostAcknowledgementRow &row = GetParam();
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(row.silentCommand, silent);
    QStringList arguments = {"write", "--timeout", "200"};
    for (const char *option : row.options)
        arguments.append(fmt(option));
    const ProgramRun run = runHostlink(onPlc(arguments + QStringList{"DM1:int16=5", "DM2:int16=6"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.out.contains("device error: Timeout reading: the unit answered, but not the write: it may or may "
                                 "not be written ("))
        << run.out.toStdString();
    EXPECT_TRUE(run.err.endsWith("hostlink: the write's acknowledgement was lost: the value may or may not be "
                                 "written; read it back with 'hostlink read --port " + plc.devicePath() +
                                 " --unit 0 " + fmt(row.readBack) + "' before writing again\n"))
        << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, LostAcknowledgements,
    ::testing::Values(LostAcknowledgementRow{"OneCommandPerItem", {"--block-words", "1"}, FirstItemCommand + 1,
                                             "DM2:int16"},
                      LostAcknowledgementRow{"BothInOneCommand", {}, FirstItemCommand, "DM1:int16 DM2:int16"}),
    RowName());

TEST(Cli, APortThatCannotBeOpenedIsADeviceFailure)
{
    const ProgramRun run = runHostlink({QStringLiteral("read"), QStringLiteral("--port"),
                                        QStringLiteral("/dev/hostlink-test-no-such-line"),
                                        QStringLiteral("DM100:int16")});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    const QString device = run.outLines().value(2);
    EXPECT_TRUE(device.startsWith("device error: Error initializing serial port (/dev/hostlink-test-no-such-line, "))
        << run.out.toStdString();
    EXPECT_TRUE(lineSettings.match(device).hasMatch()) << device.toStdString();
}

TEST_F(CliTest, WatchPrintsATimeStampedLineForEachChangeOnly)
{
    plc.setWord('D', 100, 5);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "15";
    plc.setBehaviourFor(FirstItemCommand + 1, refuse);

    // Rounds: 5, the PLC's refusal, 5 again, 5 unchanged. One command per
    // item: a refused block read would be read again item by item.
    const ProgramRun run = runHostlink(onPlc({"watch", "--block-words", "1", "--count", "4", "--interval", "0",
                                              "DM100:int16"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.out.toStdString() << run.err.toStdString();
    EXPECT_EQ(withoutMarkers(plc.commands()).size(), 4);
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), 3) << run.out.toStdString();
    const QStringList expected = {"DM100:int16  5", "DM100:int16  error:" + areaDesignationError, "DM100:int16  5"};
    for (int i = 0; i < lines.size(); ++i)
        EXPECT_EQ(afterStamp(lines[i]), expected[i]);
}

TEST_F(CliTest, WatchTellsWhenTheDeviceFailsAndRecoversButNotTheUnchangedValue)
{
    plc.setWord('D', 100, 5);
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 1, silent);

    const ProgramRun run = runHostlink(onPlc({QStringLiteral("watch"), QStringLiteral("--count"), QStringLiteral("3"),
                                              QStringLiteral("--interval"), QStringLiteral("0"),
                                              QStringLiteral("--timeout"), QStringLiteral("300"),
                                              QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    QStringList shown;
    for (const QString &line : run.outLines())
        shown.append(afterStamp(line).remove(lineSettings));
    EXPECT_EQ(shown, QStringList({"DM100:int16  5", "device       error: Timeout: nothing came back (" + plc.devicePath(), "device       ok"}));
}

// An adapter unplugged and plugged in again, played by a link of the
// test's own: a name no other program can be given meanwhile.
TEST_F(CliTest, WatchSaysThatTheDeviceFileIsGoneAndReadsAgainOnceItIsBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("ttyUSB0"));
    ASSERT_TRUE(QFile::link(plc.devicePath(), link));
    plc.setWord('D', 100, 5);
    RunningHostlink watch({"watch", "--port", link, "--interval", "20", "DM100:int16"});
    ASSERT_TRUE(watch.started());
    EXPECT_EQ(afterStamp(watch.nextLine()), "DM100:int16  5");

    ASSERT_TRUE(QFile::remove(link));
    EXPECT_EQ(afterStamp(watch.nextLine()).remove(lineSettings),
              "device       error: Error initializing serial port (" + link);
    plc.setWord('D', 100, 6);
    const int commands = plc.commandCount();
    ASSERT_TRUE(QFile::link(plc.devicePath(), link));
    EXPECT_EQ(afterStamp(watch.nextLine()), "DM100:int16  6");
    EXPECT_EQ(afterStamp(watch.nextLine()), "device       ok");
    EXPECT_GT(plc.commandCount(), commands);

    const ProgramRun end = watch.stopWith(SIGTERM);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.err.count(link + ": the device file is gone"), 1) << end.err.toStdString();
}

TEST_F(CliTest, WatchEndsAfterItsSummaryWithTheSignalsStatus)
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
        EXPECT_EQ(end.exitStatus, 128 + signal) << end.out.toStdString() << end.err.toStdString();
        EXPECT_TRUE(end.err.contains(QRegularExpression("hostlink: \\d+ rounds?, ")))
            << "no summary before the end: " << end.err.toStdString();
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

// Raw TCP as a device server's port, which the driver does not open yet: a
// client of its own talks to it.
TEST(Cli, SimulateListensOnTheTcpPortItPrints)
{
    RunningHostlink simulator({QStringLiteral("simulate"), QStringLiteral("--unit"), QStringLiteral("3"),
                               QStringLiteral("--listen"), QStringLiteral("0")});
    ASSERT_TRUE(simulator.started());
    const QString path = simulator.nextLine();
    ASSERT_TRUE(QRegularExpression("^socket://127\\.0\\.0\\.1:[1-9][0-9]*$").match(path).hasMatch())
        << path.toStdString();
    {
        ClientLine line(path);
        ASSERT_TRUE(line.isOpen());
        ASSERT_TRUE(line.send("@03WD0007FFF928*\r@03RD0007000153*\r"));
        EXPECT_EQ(line.receive(2), QByteArray("@03WD0050*\r@03RD00FFF92A*\r"));
    }
    const ProgramRun end = simulator.stopWith(SIGTERM);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitStatus, 0);
    EXPECT_TRUE(end.err.contains("simulated PLC, unit 3, on " + path)) << end.err.toStdString();
}

struct PacingRow {
    const char *name;
    std::vector<const char *> options;
};

// Whether the line delivers the commands at its speed, as the answers, or
// hands them over at once, the program writes and reads back right: a
// 40-word read, whose second frame comes after the driver's delimiter,
// with a word written into each frame.
TEST(Cli, ReadsAndWritesAgainstSimulateHoweverItPaces)
{
    const std::vector<PacingRow> rows = {
        {"both ways", {"--baud", "9600"}},
        {"answers only, speed by its short name", {"-b", "9600", "--pace-answers-only"}},
    };
    for (const PacingRow &row : rows) {
        SCOPED_TRACE(row.name);
        QStringList arguments = {QStringLiteral("simulate")};
        for (const char *option : row.options)
            arguments.append(fmt(option));
        RunningHostlink simulator(arguments);
        ASSERT_TRUE(simulator.started());
        const QString path = simulator.nextLine();
        ASSERT_TRUE(path.startsWith("/dev/")) << path.toStdString();

        const ProgramRun written = runHostlink({QStringLiteral("write"), QStringLiteral("--port"), path,
                                                QStringLiteral("DM7:int16=-7"), QStringLiteral("DM35:int16=35")});
        EXPECT_EQ(written.exitStatus, 0) << written.out.toStdString() << written.err.toStdString();
        const ProgramRun read = runHostlink({QStringLiteral("read"), QStringLiteral("--port"), path,
                                             QStringLiteral("--json"), QStringLiteral("DM0:int16*40")});
        EXPECT_EQ(read.exitStatus, 0) << read.out.toStdString() << read.err.toStdString();
        QStringList values;
        for (const QJsonValue &item : read.json().value("items").toArray())
            values.append(item.toObject().value("value").toString());
        QStringList expected;
        for (int i = 0; i < 40; ++i)
            expected.append(QStringLiteral("0"));
        expected[7] = QStringLiteral("-7");
        expected[35] = QStringLiteral("35");
        EXPECT_EQ(values, expected);
        const ProgramRun end = simulator.stopWith(SIGTERM);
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

TEST_F(CliTest, TraceShowsTheCommandAndTheAnswerWithTimeAndSenderAndLeavesThePluginLogAsItIs)
{
    plc.setWord('D', 100, 5);
    const ProgramRun run = runHostlink(onPlc({QStringLiteral("read"), QStringLiteral("--trace"),
                                              QStringLiteral("--verbose"), QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_EQ(tableValues(run.outLines(), 0).value("DM100:int16"), "5");

    const QString command = sealed("@00RD01000001");
    ASSERT_EQ(withoutMarkers(plc.commands()), QList<QByteArray>({command.toLatin1() + "\r"}));
    const QString answer = sealed("@00RD000005");
    // The line's first frames are the driver's status read, which learns
    // that the line does not echo, and its marker, which the PLC sends back.
    ASSERT_EQ(markerCount(plc.commands()), 1);
    const QString marker = QString::fromLatin1(plc.commands().at(1).chopped(1));
    QStringList expected = {"port " + plc.devicePath()};
    expected << "hostlink -> PLC " + sealed("@00MS") + "\\r" << "PLC -> hostlink " + sealed("@00MS000300") + "\\r";
    expected << "hostlink -> PLC " + marker + "\\r" << "PLC -> hostlink " + marker + "\\r";
    expected << "hostlink -> PLC " + command + "\\r" << "PLC -> hostlink " + answer + "\\r";
    EXPECT_EQ(traceLines(run.err), expected) << run.err.toStdString();
    // The plugin logs what it sends as ever, for the port it was given.
    EXPECT_TRUE(run.err.contains(QRegularExpression("\n\\d\\d:\\d\\d:\\d\\d\\.\\d{3} Sending read command:" +
                                                    QRegularExpression::escape(command) + "\r\n")))
        << run.err.toStdString();
}

// The simulated PLC as a device server's raw TCP port, unpaced, so that a
// frame it sends twice reaches the line at once, as one.
class TraceOverTcp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plc.listenOn(0);
        ASSERT_TRUE(plc.start()) << plc.errorText().toStdString();
    }

    SimulatedPlc plc;
};

// The trace is the line's on a network port too, and names the port as it
// was given. What the line lets go unread shows, marked so: here the copy
// of an answer sent twice, which waits on the line when the call's next
// command is due, and is dropped before a marker brings the line in step.
TEST_F(TraceOverTcp, NamesThePortAndShowsWhatTheLineDropped)
{
    plc.setWord('D', 100, 5);
    SimulatedPlc::Behaviour twice;
    twice.repeats = 2;
    plc.setBehaviourFor(FirstItemCommand, twice);
    // Items of two areas in one call, so that the copy is met within it.
    const ProgramRun run = runHostlink({"read", "--port", plc.devicePath(), "--trace", "--block-words", "2",
                                        "DM100:int16", "HR5:int16"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QMap<QString, QString> values = tableValues(run.outLines(), 0);
    EXPECT_EQ(values.value("DM100:int16"), "5");
    EXPECT_EQ(values.value("HR5:int16"), "0");

    const QList<QByteArray> commands = plc.commands();
    ASSERT_EQ(commands.size(), 5) << "status read, marker, read, marker, read";
    const auto frame = [&commands](int index) { return QString::fromLatin1(commands.at(index).chopped(1)); };
    const QString answer = sealed("@00RD000005") + "\\r";
    QStringList expected = {"port " + plc.devicePath()};
    expected << "hostlink -> PLC " + frame(0) + "\\r" << "PLC -> hostlink " + sealed("@00MS000300") + "\\r";
    expected << "hostlink -> PLC " + frame(1) + "\\r" << "PLC -> hostlink " + frame(1) + "\\r";
    expected << "hostlink -> PLC " + sealed("@00RD01000001") + "\\r" << "PLC -> hostlink " + answer;
    expected << "PLC -> dropped " + answer;
    expected << "hostlink -> PLC " + frame(3) + "\\r" << "PLC -> hostlink " + frame(3) + "\\r";
    expected << "hostlink -> PLC " + sealed("@00RH00050001") + "\\r"
             << "PLC -> hostlink " + sealed("@00RH000000") + "\\r";
    EXPECT_EQ(traceLines(run.err), expected) << run.err.toStdString();
}

// info asks its questions on a line of the program's own, not the plugin's:
// traced all the same.
TEST_F(TraceOverTcp, ShowsTheQuestionsOfInfo)
{
    const ProgramRun run = runHostlink({"info", "--port", plc.devicePath(), "--trace"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QStringList shown = traceLines(run.err);
    ASSERT_FALSE(shown.isEmpty()) << run.err.toStdString();
    EXPECT_EQ(shown.first(), "port " + plc.devicePath());
    const int asked = shown.indexOf("hostlink -> PLC " + sealed("@00MM") + "\\r");
    ASSERT_GT(asked, 0) << run.err.toStdString();
    EXPECT_EQ(shown.value(asked + 1), "PLC -> hostlink " + sealed("@00MM0030") + "\\r") << run.err.toStdString();
}

struct ScanRow {
    const char *name;
    std::vector<const char *> arguments;
    int exitStatus;
    std::vector<const char *> out; // the whole of standard output
    bool pointsToLine = false;     // standard error ends with the advice to scan with --line
};

void PrintTo(const ScanRow &row, std::ostream *out)
{
    *out << row.name;
}

class Scans : public CliTest, public ::testing::WithParamInterface<ScanRow>
{
};

// A unit 7 that hears only 19200 baud, among the units 6 to 8.
TEST_P(Scans, FindTheUnitOnlyAtItsSpeed)
{
    SimulatedPlc unit7(7);
    unit7.setAnswerOnlyAtBaud(19200);
    unit7.setWord('D', 0, 42);
    ASSERT_TRUE(unit7.start());
    QStringList arguments = {QStringLiteral("scan"), QStringLiteral("--port"), unit7.devicePath(),
                             QStringLiteral("--units"), QStringLiteral("6-8"), QStringLiteral("--timeout"),
                             QStringLiteral("50")};
    for (const char *argument : GetParam().arguments)
        arguments.append(fmt(argument));
    const ProgramRun run = runHostlink(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.err.toStdString();
    QStringList expected;
    for (const char *line : GetParam().out)
        expected.append(fmt(line));
    EXPECT_EQ(run.outLines(), expected);
    const QString advice = "hostlink: check the unit numbers and the line settings, or let 'hostlink scan --port " +
                           unit7.devicePath() + " --line' try the other common line settings\n";
    EXPECT_EQ(run.err.endsWith(advice), GetParam().pointsToLine) << run.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, Scans,
    ::testing::Values(
        ScanRow{"EveryLineSetting", {"--line"}, 0, {"unit 7 answered at 19200 baud 7E2: DM0 = 42", "1 unit answered"}},
        ScanRow{"TheGivenSettingOnly", {}, 1, {"no unit answered: units 6 to 8 at 1 line setting"}, true},
        ScanRow{"TheGivenSpeed", {"--baud", "19200", "--parity", "N", "--data-bits", "8", "--stop-bits", "1"}, 0,
                {"unit 7 answered at 19200 baud 8N1: DM0 = 42", "1 unit answered"}}), RowName());

struct SlowScanRow {
    const char *name;
    std::vector<const char *> arguments;
    int exitStatus;
    std::vector<const char *> out; // the whole of standard output
    bool advisesLongerTimeOut;     // standard error ends with the advice to give a longer --timeout
};

void PrintTo(const SlowScanRow &row, std::ostream *out)
{
    *out << row.name;
}

class SlowScans : public CliTest, public ::testing::WithParamInterface<SlowScanRow>
{
};

// A unit 7 that hears only 9600 baud and answers its probe, the command
// after the sync marker, 280 ms late: after a probe of 100 ms has ended (at
// about 140 ms with the wire time), in the middle of the hold that follows
// it (to about 415 ms), and within the default time-out. Every later probe at 9600 baud it answers at
// once, in whatever format, so a scan that took its slowness for absence
// would find it at 9600 baud 7E1, where it was never asked first.
TEST_P(SlowScans, FindTheUnitAtItsSettingOrSayItIsThereButSlow)
{
    SimulatedPlc unit7(7);
    unit7.setAnswerOnlyAtBaud(9600);
    unit7.setWord('D', 0, 42);
    SimulatedPlc::Behaviour late;
    late.delayMs = 280;
    unit7.setBehaviourFor(FirstItemCommand, late);
    ASSERT_TRUE(unit7.start());
    QStringList arguments = {"scan", "--port", unit7.devicePath(), "--units", "7"};
    for (const char *argument : GetParam().arguments)
        arguments.append(fmt(argument));
    const ProgramRun run = runHostlink(arguments, 120000);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.err.toStdString();
    QStringList expected;
    for (const char *line : GetParam().out)
        expected.append(fmt(line));
    EXPECT_EQ(run.outLines(), expected) << run.err.toStdString();
    const QString advice = "hostlink: a unit that answers only after the probe's time-out is there, but slow: give "
                           "a longer --timeout than 100 ms, to scan as to read, write and watch\n";
    EXPECT_EQ(run.err.endsWith(advice), GetParam().advisesLongerTimeOut) << run.err.toStdString();
}

const std::vector<const char *> slowUnit = {"unit 7 answered after its probe's time-out: 9600 baud 7E2, DM0 = 42",
                                            "0 units answered, 1 unit only after the probe's time-out"};

INSTANTIATE_TEST_SUITE_P(
    Cli, SlowScans,
    ::testing::Values(
        SlowScanRow{"DefaultTimeOut", {}, 0, {"unit 7 answered at 9600 baud 7E2: DM0 = 42", "1 unit answered"}, false},
        SlowScanRow{"ShortTimeOut", {"--timeout", "100"}, 1, slowUnit, true},
        SlowScanRow{"ShortTimeOutAtEveryLineSetting", {"--timeout", "100", "--line"}, 1, slowUnit, true}),
    RowName());

TEST_F(CliTest, WatchAsCsvWritesAHeaderAndARowEachRoundThenTheSummary)
{
    plc.setWord('D', 100, 5);
    plc.setWord('D', 101, 6);
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "15";
    plc.setBehaviourFor(FirstItemCommand + 3, refuse); // round 2, DM101
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand + 4, silent); // round 3, DM100: DM101 is not asked

    const ProgramRun run = runHostlink(onPlc({"watch", "--block-words", "1", "--csv", "--count", "4", "--interval",
                                              "0", "--timeout", "200", "DM100:int16", "DM101:int16"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QStringList lines = run.outLines();
    ASSERT_EQ(lines.size(), 5) << run.out.toStdString();
    EXPECT_EQ(lines[0], "time,DM100:int16,DM101:int16,device");
    const QRegularExpression row(QStringLiteral("^") + isoTimePattern() + QStringLiteral(",(.*)$"));
    QStringList rows;
    for (int i = 1; i < lines.size(); ++i) {
        const QRegularExpressionMatch match = row.match(lines[i]);
        rows.append(match.hasMatch() ? match.captured(2) : "no time stamp: " + lines[i]);
    }
    const QString timeout = ",,\"error: Timeout: nothing came back (" + plc.devicePath() + ", unit 0, 9600 baud 7E2, time-out 200 ms)\"";
    EXPECT_EQ(rows, QStringList({"5,6,ok", "5,error:" + areaDesignationError + ",ok", timeout, "5,6,ok"}));
    EXPECT_TRUE(run.err.contains("hostlink: 4 rounds, 6 items answered, 1 time-out, 1 error\n"))
        << run.err.toStdString();
}

TEST_F(CliTest, WatchEveryRoundPrintsTheUnchangedValuesAndTheDevice)
{
    plc.setWord('D', 100, 5);
    const ProgramRun run = runHostlink(onPlc({QStringLiteral("watch"), QStringLiteral("--every"),
                                              QStringLiteral("--count"), QStringLiteral("2"),
                                              QStringLiteral("--interval"), QStringLiteral("0"),
                                              QStringLiteral("DM100:int16")}));
    ASSERT_TRUE(run.finished);
    QStringList shown;
    for (const QString &line : run.outLines())
        shown.append(afterStamp(line));
    EXPECT_EQ(shown, QStringList({"DM100:int16  5", "device       ok", "DM100:int16  5", "device       ok"}));
}

// Each answer comes late, so the signal arrives while an item is under way.
class Interrupted : public CliTest
{
protected:
    void SetUp() override
    {
        CliTest::SetUp();
        SimulatedPlc::Behaviour slow;
        slow.delayMs = 300;
        plc.setBehaviour(slow);
    }
};

struct InterruptedWriteRow {
    const char *name;
    std::vector<const char *> options;
    int written;      // DM1 up to DM<written> are written, the rest not
    int lastCommands; // the commands the stop comes after
};

void PrintTo(const InterruptedWriteRow &row, std::ostream *out)
{
    *out << row.name;
}

class InterruptedWrites : public Interrupted, public ::testing::WithParamInterface<InterruptedWriteRow>
{
};

// One call per item: the stop ends the write after the item under way. One
// call for all items: the plugin serves them all, and the stop ends the
// command after that call just the same.
TEST_P(InterruptedWrites, FinishTheCallUnderWayReportWhatWasWrittenAndSaySo)
{
    const InterruptedWriteRow &row = GetParam();
    QStringList arguments = {"write"};
    for (const char *option : row.options)
        arguments.append(fmt(option));
    RunningHostlink write(onPlc(arguments + QStringList{"DM1:int16=1", "DM2:int16=2", "DM3:int16=3", "DM4:int16=4"}));
    ASSERT_TRUE(write.started());
    ASSERT_TRUE(plc.waitForCommands(FirstItemCommand + row.lastCommands, 10000));
    const ProgramRun end = write.stopWith(SIGINT);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitStatus, 128 + SIGINT);
    EXPECT_EQ(plc.commandCount(), FirstItemCommand + row.lastCommands);
    QMap<QString, QString> expected;
    for (int word = 1; word <= 4; ++word) {
        const bool written = word <= row.written;
        EXPECT_EQ(plc.word('D', word), written ? word : 0) << "DM" << word;
        expected.insert(QStringLiteral("DM%1:int16").arg(word), written ? QString::number(word) : "-");
    }
    EXPECT_EQ(tableValues(end.outLines(), 0), expected);
    EXPECT_TRUE(end.err.contains(QStringLiteral("hostlink: interrupted by SIGINT after %1 of 4 items\n")
                                     .arg(row.written)))
        << end.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cli, InterruptedWrites,
                         ::testing::Values(InterruptedWriteRow{"OneCallPerItem", {"--block-words", "1"}, 2, 2},
                                           InterruptedWriteRow{"OneCallForAll", {}, 4, 1}),
                         RowName());

struct InterruptedWatchRow {
    const char *name;
    std::vector<const char *> options;
    int lastCommands;    // the commands the stop comes after
    int shown;           // the round's lines of values
    const char *summary; // how it begins
};

void PrintTo(const InterruptedWatchRow &row, std::ostream *out)
{
    *out << row.name;
}

class InterruptedWatches : public Interrupted, public ::testing::WithParamInterface<InterruptedWatchRow>
{
};

// One call per item: the stop ends the round between two items, and the
// round is not counted. One call for the round: the round is whole.
TEST_P(InterruptedWatches, StopAfterTheCallUnderWay)
{
    const InterruptedWatchRow &row = GetParam();
    QStringList arguments = {"watch"};
    for (const char *option : row.options)
        arguments.append(fmt(option));
    RunningHostlink watch(onPlc(arguments + QStringList{"DM1:int16", "DM2:int16", "DM3:int16"}));
    ASSERT_TRUE(watch.started());
    ASSERT_TRUE(plc.waitForCommands(FirstItemCommand + row.lastCommands, 10000));
    const ProgramRun end = watch.stopWith(SIGTERM);
    ASSERT_TRUE(end.finished);
    EXPECT_EQ(end.exitStatus, 128 + SIGTERM) << end.err.toStdString();
    EXPECT_EQ(plc.commandCount(), FirstItemCommand + row.lastCommands);
    EXPECT_EQ(end.outLines().size(), row.shown) << end.out.toStdString();
    EXPECT_TRUE(("\n" + end.err).contains("\nhostlink: " + fmt(row.summary))) << end.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, InterruptedWatches,
    ::testing::Values(InterruptedWatchRow{"BetweenTwoItemsOfARound", {"--block-words", "1"}, 1, 0,
                                          "0 rounds, 1 item answered, 0 time-outs, 0 errors"},
                      InterruptedWatchRow{"AfterTheRoundsOneCall", {}, 1, 3, "1 round, "}),
    RowName());

struct PortRow {
    const char *name;
    bool withoutPermission; // the simulated PLC's port, closed to the program's user; else a missing port
    const char *cause;      // %1: the device path
};

void PrintTo(const PortRow &row, std::ostream *out)
{
    *out << row.name;
}

class PortProblems : public CliTest, public ::testing::WithParamInterface<PortRow>
{
};

// Root would open any port: then the program runs as root without the
// capabilities that override file permissions, on a port whose owner, root,
// has none.
TEST_P(PortProblems, NameTheCauseAndForAPermissionTheGroupToJoin)
{
    const bool root = geteuid() == 0;
    const QString path = GetParam().withoutPermission ? plc.devicePath() : QStringLiteral("/dev/hostlink-test-no-such-line");
    QString group;
    if (GetParam().withoutPermission) {
        ASSERT_EQ(chmod(path.toLocal8Bit().constData(), root ? 0060 : 0), 0);
        struct stat info;
        ASSERT_EQ(stat(path.toLocal8Bit().constData(), &info), 0);
        group = QString::fromLocal8Bit(getgrgid(info.st_gid)->gr_name);
    }
    const QStringList arguments = {QStringLiteral("read"), QStringLiteral("--port"), path, QStringLiteral("DM100:int16")};
    const ProgramRun run = root
        ? runHostlinkThrough(QStringLiteral("setpriv"),
                             {QStringLiteral("--inh-caps=-all"), QStringLiteral("--bounding-set=-all")}, arguments)
        : runHostlink(arguments);
    ASSERT_TRUE(run.finished) << run.err.toStdString();
    EXPECT_EQ(run.exitStatus, 2) << run.err.toStdString();
    QStringList expected = {"hostlink: " + fmt(GetParam().cause).arg(path)};
    if (GetParam().withoutPermission) {
        expected.append(QStringLiteral("hostlink: %1 is open to the group '%2': join it with 'sudo usermod -a -G %2 "
                                       "$USER', then log in again")
                            .arg(path, group));
    }
    EXPECT_EQ(run.err.split('\n', Qt::SkipEmptyParts), expected);
    EXPECT_TRUE(run.out.contains("device error: Error initializing serial port (" + path)) << run.out.toStdString();
    EXPECT_EQ(plc.commandCount(), 0);
}

// A link that socat or a udev rule made outside /dev names the port as it
// stands, for the program's own look at the port as for the plugin, traced
// or not.
TEST_F(CliTest, APortOutsideDevIsThePathAsGiven)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString link = folder.filePath(QStringLiteral("ttyV0"));
    ASSERT_TRUE(QFile::link(plc.devicePath(), link));
    plc.setWord('D', 100, 5);
    for (const QStringList &extra : {QStringList(), QStringList({QStringLiteral("--trace")})}) {
        SCOPED_TRACE(extra.join(' ').toStdString());
        const ProgramRun run = runHostlink(QStringList({"read", "--port", link, "DM100:int16"}) + extra);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 0) << run.out.toStdString() << run.err.toStdString();
        EXPECT_EQ(tableValues(run.outLines(), 0).value("DM100:int16"), "5");
        EXPECT_FALSE(run.err.contains("hostlink: ")) << run.err.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cli, PortProblems,
    ::testing::Values(PortRow{"Missing", false, "cannot open %1: No such file or directory"},
                      PortRow{"NoPermission", true, "cannot open %1: Permission denied"}), RowName());

TEST(Cli, VersionIsTheProjects)
{
    for (const char *option : {"--version", "-V"}) {
        SCOPED_TRACE(option);
        const ProgramRun run = runHostlink({fmt(option)});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 0);
        EXPECT_EQ(run.out, "hostlink " HOSTLINK_VERSION "\n");
    }
}

// mbpoll's letters where they mean the same: a unit that answers only its
// own number at its own speed proves -a and -b, the line in the result the
// rest, the frames on standard error -v.
TEST(Cli, ShortOptionsSetWhatTheirLongOnesSet)
{
    SimulatedPlc unit3(3);
    unit3.setAnswerOnlyAtBaud(19200);
    unit3.setWord('D', 100, 42);
    ASSERT_TRUE(unit3.start());
    const ProgramRun run = runHostlink({"read", "-D", unit3.devicePath(), "-a", "3", "-b19200", "-P", "none", "-d",
                                        "8", "-s", "1", "-v", "--json", "DM100:int16"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonObject document = run.json();
    EXPECT_EQ(document.value("items").toArray().first().toObject().value("value").toString(), "42");
    EXPECT_EQ(document.value("line").toString(),
              unit3.devicePath() + ", unit 3, 19200 baud 8N1, time-out 500 ms, blocks of 30 words");
    EXPECT_TRUE(run.err.contains(" hostlink -> PLC  @03RD")) << run.err.toStdString();
}

// -F puts the port in RS-485 mode, which a pseudo-terminal does not have.
TEST_F(CliTest, Rs485ModeIsAskedOfThePortAndAPortWithoutItSaysSo)
{
    const ProgramRun run = runHostlink(onPlc({"read", "-F", "DM100:int16"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.outLines().value(2).endsWith(", RS-485)")) << run.out.toStdString();
    EXPECT_TRUE(run.err.startsWith("hostlink: " + plc.devicePath() + ": RS-485 mode: ")) << run.err.toStdString();
    EXPECT_EQ(plc.commandCount(), 0);
}

// mbpoll's letters for what hostlink has not, or has in another unit (its
// -o is seconds): a habit must not set something else.
TEST(Cli, MbpollLettersOfOtherMeaningsAreUnknown)
{
    for (const char *letter : {"o", "c", "t", "p", "u", "m", "r", "R", "B", "0", "1"}) {
        SCOPED_TRACE(letter);
        const ProgramRun run = runHostlink({"watch", "-D", "ttyUSB0", "-" + fmt(letter), "1", "DM100:int16"});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_TRUE(run.err.startsWith("hostlink: Unknown option '" + fmt(letter) + "'")) << run.err.toStdString();
    }
}

// The page as man shows it: every section, and every command, option, area
// and type of the program's own help, so that the two cannot drift apart.
TEST(Cli, ManualPageHasEverySectionAndNamesEveryCommandOptionAndType)
{
    QProcess man;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("MANWIDTH", "80");
    environment.insert("LC_ALL", "C.UTF-8");
    man.setProcessEnvironment(environment);
    man.start("man", {"--warnings=all", "-P", "cat", "-l", MANUAL_PAGE});
    ASSERT_TRUE(man.waitForFinished(30000));
    EXPECT_EQ(man.exitCode(), 0);
    EXPECT_EQ(man.readAllStandardError(), QByteArray());
    // man joins the words of a line with blanks of its own and may break a
    // word at a hyphen it adds (U+2010).
    QString page = QString::fromUtf8(man.readAllStandardOutput());
    page.replace(QString(QChar(0x2010)) + "\n", QString()).replace(QRegularExpression("\\s+"), " ");
    for (const char *section : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "ITEMS", "EXIT STATUS",
                                "ENVIRONMENT", "FILES", "EXAMPLES", "SEE ALSO"})
        EXPECT_TRUE(page.contains(" " + fmt(section) + " ")) << section;

    const ProgramRun help = runHostlink({QStringLiteral("--help-all")});
    QStringList named = help.out.split(QRegularExpression("[^-A-Za-z0-9]"), Qt::SkipEmptyParts).filter(
        QRegularExpression("^--[a-z][a-z-]*$"));
    named += help.out.split(QRegularExpression("[^A-Za-z0-9]"), Qt::SkipEmptyParts).filter(
        QRegularExpression("^(read|write|watch|scan|info|mode|ports|simulate|demo)$"));
    const QString types = help.out.section("Types: ", 1, 1).section(" (in any case)", 0, 0);
    named += types.split(", ");
    const QString areas = help.out.section("Areas: ", 1, 1).section(" (in any case)", 0, 0);
    named += areas.split(", ");
    named += help.out.section("State items: ", 1, 1).section(" (in any case)", 0, 0).split(", ");
    named.removeDuplicates();
    EXPECT_GT(named.size(), 40);
    for (const QString &word : named)
        EXPECT_TRUE(page.contains(word)) << word.toStdString();
}

struct CompletionRow {
    const char *name;
    const char *line; // the words typed, the last being completed; bash splits at ":" of its own
    const char *offered;
};

void PrintTo(const CompletionRow &row, std::ostream *out)
{
    *out << row.name;
}

class BashCompletion : public ::testing::TestWithParam<CompletionRow>
{
};

// The script run by bash as bash-completion runs it, with the built program
// first on the path.
TEST_P(BashCompletion, OffersTheProgramsOwnWords)
{
    QProcess bash;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH", QFileInfo(HOSTLINK_PROGRAM).absolutePath() + ":" + environment.value("PATH"));
    bash.setProcessEnvironment(environment);
    const QString script = QStringLiteral("source '%1'; COMP_WORDS=(%2); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                          "_hostlink; echo \"${COMPREPLY[*]}\"")
                               .arg(COMPLETION_SCRIPT, fmt(GetParam().line));
    bash.start("bash", {"-c", script});
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(bash.readAllStandardOutput()).trimmed(), fmt(GetParam().offered))
        << bash.readAllStandardError().toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Cli, BashCompletion,
    ::testing::Values(CompletionRow{"Commands", "hostlink s", "scan simulate"},
                      CompletionRow{"PortsCommand", "hostlink p", "ports"},
                      CompletionRow{"OptionsOfTheCommand", "hostlink watch --e", "--every"},
                      CompletionRow{"ScanOnlyOptions", "hostlink scan --l", "--line"},
                      CompletionRow{"SimulateOnlyOptions", "hostlink simulate --p", "--pace-answers-only"},
                      CompletionRow{"TypeNamesAfterTheColon", "hostlink read DM100 : in", "int16 int32 int64"},
                      CompletionRow{"ParityChoices", "hostlink read --parity ''", "N E O"},
                      CompletionRow{"ParityChoicesAfterTheShortOption", "hostlink read -P ''", "N E O"},
                      CompletionRow{"ModesAfterTheCommand", "hostlink mode --yes ''", "program monitor run"},
                      CompletionRow{"ModeOnlyOption", "hostlink mode --y", "--yes"},
                      CompletionRow{"WordOrderChoices", "hostlink write --word-order ''", "low_first high_first"}),
    RowName());

struct UsageRow {
    const char *name;
    std::vector<const char *> arguments;
    const char *message;
    const char *hint = "Try 'hostlink read --help'";
};

void PrintTo(const UsageRow &row, std::ostream *out)
{
    *out << row.name;
}

class UsageErrors : public ::testing::TestWithParam<UsageRow>
{
};

TEST_P(UsageErrors, AreOneLineAndWhereToFindHelpWithStatus64)
{
    QStringList arguments;
    for (const char *argument : GetParam().arguments)
        arguments.append(fmt(argument));
    const ProgramRun run = runHostlink(arguments);
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 64);
    EXPECT_TRUE(run.err.startsWith("hostlink: ")) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(fmt(GetParam().message))) << run.err.toStdString();
    const QStringList lines = run.err.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << run.err.toStdString();
    EXPECT_EQ(lines[1], fmt(GetParam().hint));
    EXPECT_EQ(run.out, QString());
}

INSTANTIATE_TEST_SUITE_P(
    Cli, UsageErrors,
    ::testing::Values(
        UsageRow{"NoCommand", {}, "no command given", "Try 'hostlink --help'"},
        UsageRow{"UnknownCommand", {"frobnicate"}, "unknown command 'frobnicate'", "Try 'hostlink --help'"},
        UsageRow{"UnknownType", {"read", "--port", "ttyUSB0", "DM100:float"}, "unknown type 'float' in 'DM100:float'"},
        UsageRow{"NoType", {"read", "--port", "ttyUSB0", "DM100"}, "malformed item 'DM100'"},
        UsageRow{"NoAddress", {"read", "--port", "ttyUSB0", ":int16"}, "malformed item ':int16'"},
        UsageRow{"NoItems", {"read", "--port", "ttyUSB0"}, "no items"},
        UsageRow{"NoPort", {"read", "DM100:int16"}, "no port: give --port PORT"},
        UsageRow{"PortAndSimulate", {"read", "--port", "ttyUSB0", "--simulate", "DM100:int16"}, "exclude each other"},
        UsageRow{"WriteWithoutValue", {"write", "--port", "ttyUSB0", "DM100:int16"}, "ADDRESS:TYPE=VALUE",
                 "Try 'hostlink write --help'"},
        UsageRow{"BoolNeitherZeroNorOne", {"write", "--port", "ttyUSB0", "HR5.3:bool=2"},
                 "a bool is written as 0 or 1", "Try 'hostlink write --help'"},
        UsageRow{"CsvAndJson", {"watch", "--port", "ttyUSB0", "--csv", "--json", "DM100:int16"},
                 "--json and --csv exclude each other", "Try 'hostlink watch --help'"},
        UsageRow{"UnitRangeBackwards", {"scan", "--port", "ttyUSB0", "--units", "9-3"},
                 "--units must be FIRST-LAST or N within 0 to 99, not '9-3'", "Try 'hostlink scan --help'"},
        UsageRow{"BadParity", {"read", "--port", "ttyUSB0", "--parity", "X", "DM100:int16"},
                 "--parity must be N, E or O (or none, even, odd), not 'X'"},
        UsageRow{"IntervalByItsShortName", {"watch", "-D", "ttyUSB0", "-l", "x", "DM100:int16"},
                 "--interval must be a number from 0 to 86400000, not 'x'", "Try 'hostlink watch --help'"},
        UsageRow{"UnofferedBaud", {"read", "--port", "ttyUSB0", "--baud", "9601", "DM100:int16"},
                 "--baud must be one of"},
        UsageRow{"UnknownOption", {"read", "--colour", "DM100:int16"}, "Unknown option 'colour'"},
        UsageRow{"CountOfNone", {"read", "--port", "ttyUSB0", "DM0:int16*0"}, "bad count in 'DM0:int16*0'"},
        UsageRow{"CountNotANumber", {"read", "--port", "ttyUSB0", "DM0:int16*+5"}, "bad count in 'DM0:int16*+5'"},
        UsageRow{"CountPastTheArea", {"read", "--port", "ttyUSB0", "DM9990:int32*6"}, "'DM9990:int32*6' runs past word 9999"},
        UsageRow{"CountToWrite", {"write", "--port", "ttyUSB0", "DM0:int16*2=5"}, "a count is given only to read",
                 "Try 'hostlink write --help'"},
        UsageRow{"BlockWordsAboveTheMost", {"read", "--port", "ttyUSB0", "--block-words", "1000", "DM0:int16"},
                 "--block-words must be a number from 1 to 999, not '1000'"},
        UsageRow{"WriteBlockWordsAboveOneFrame", {"write", "--port", "ttyUSB0", "--block-words", "30", "DM0:int16=1"},
                 "--block-words must be a number from 1 to 29, not '30'", "Try 'hostlink write --help'"},
        UsageRow{"ListenPortPastTheLast", {"simulate", "--listen", "65536"},
                 "--listen must be a number from 0 to 65535, not '65536'", "Try 'hostlink simulate --help'"},
        UsageRow{"UnknownWordOrder", {"read", "--port", "ttyUSB0", "--word-order", "big", "DM0:int32"},
                 "--word-order must be one of low_first, high_first, not 'big'"},
        UsageRow{"HexForBcd", {"write", "--port", "ttyUSB0", "DM0:bcd16=0x12"},
                 "bad value in 'DM0:bcd16=0x12': a BCD value is its decimal digits, written without 0x",
                 "Try 'hostlink write --help'"},
        UsageRow{"HexWithoutDigits", {"write", "--port", "ttyUSB0", "--hex", "DM0:word=0xG1"},
                 "bad value in 'DM0:word=0xG1': after 0x come hexadecimal digits", "Try 'hostlink write --help'"},
        UsageRow{"AnswerBaudOverTcp", {"simulate", "--listen", "0", "--answer-baud", "9600"},
                 "--answer-baud has no meaning with --listen", "Try 'hostlink simulate --help'"},
        UsageRow{"UnknownMode", {"mode", "--port", "ttyUSB0", "--yes", "stop"},
                 "unknown mode 'stop': give program, monitor or run", "Try 'hostlink mode --help'"},
        UsageRow{"TwoModes", {"mode", "--port", "ttyUSB0", "run", "program"}, "unexpected argument 'program'",
                 "Try 'hostlink mode --help'"},
        UsageRow{"YesWithoutAMode", {"mode", "--port", "ttyUSB0", "--yes"},
                 "--yes confirms a change: give the mode to change to (program, monitor or run)",
                 "Try 'hostlink mode --help'"}),
    RowName());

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
                      PluginRow{"OtherClass", WRONG_CLASS_PLUGIN, "%1 is no Host Link plugin"}), RowName());

// A path relative to where the program was started names the file there,
// as every other path a user gives does.
TEST_F(CliTest, PluginPathRelativeToTheWorkingFolderIsLoaded)
{
    plc.setWord('D', 100, 0x0102);
    // A folder of its own below the working folder, so that the relative
    // path names the file from there and from nowhere else.
    QTemporaryDir folder(QDir::current().filePath(QStringLiteral("relative-plugin-XXXXXX")));
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("libOmronHostlink.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_PLUGIN), copy));
    const QString relative = QDir::current().relativeFilePath(copy);
    ASSERT_FALSE(QDir::isAbsolutePath(relative));
    const ProgramRun run = runHostlink(onPlc({"read", "--plugin", relative, "DM100:int16"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    EXPECT_TRUE(run.out.contains("DM100:int16  DM100    int16  258")) << run.out.toStdString();
}

} // namespace

namespace {

// A unit that is switched off: after two calls without an answer the watch
// skips it, says so each round, and counts the skipped rounds apart.
TEST_F(CliTest, WatchSkipsADeadUnitAfterTwoCallsAndSaysSoEachRound)
{
    const ProgramRun run = runHostlink(onPlc({"watch", "--unit", "5", "--timeout", "100", "--interval", "0",
                                              "--count", "10", "--every", "--demote-after", "2", "DM0:int16"}));
    ASSERT_TRUE(run.finished);
    QStringList devices;
    for (const QString &line : run.outLines()) {
        const QString shown = afterStamp(line);
        if (shown.startsWith("device"))
            devices.append(shown);
    }
    ASSERT_EQ(devices.size(), 10) << run.out.toStdString();
    for (int round = 2; round < 10; ++round)
        EXPECT_TRUE(devices[round].contains("error: Skipped: unit 5 answered nothing in 2 calls in a row; it is asked "
                                            "again in "))
            << devices[round].toStdString();
    EXPECT_TRUE(run.err.contains("hostlink: 10 rounds, 0 items answered, 2 time-outs, 0 errors, 8 skipped\n"))
        << run.err.toStdString();
    EXPECT_TRUE(withoutMarkers(plc.commands()).isEmpty()) << "no item was asked of a dead unit";
    EXPECT_EQ(plc.commandCount(), 4) << "the two calls' status reads and holds, then nothing";
    EXPECT_EQ(markerCount(plc.commands()), 0) << "no marker after a status read that got no answer";
}

// A converter that repeats every answer 30 ms later, at 9600 baud: with a
// send delay of 60 ms each item gets its own word.
TEST_F(CliTest, SendDelayKeepsAnswersSentTwiceApart)
{
    plc.setBaud(9600, 11);
    plc.setPaceCommands(true);
    plc.setRepeatAnswersAfter(30);
    for (int word = 0; word < 6; ++word)
        plc.setWord('D', word, quint16(0x300 + word));
    const ProgramRun run = runHostlink(onPlc({"read", "--send-delay", "60", "--json", "DM0:word*6"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 6);
    for (int word = 0; word < 6; ++word)
        EXPECT_EQ(items[word].toObject().value("value").toString(), QString::number(0x300 + word)) << word;
}

// Twelve items read one command each, a bad FCS on every third answer: two
// retries bring them all, and --stats tells what it took.
TEST_F(CliTest, ReadWithRetriesGetsEveryItemAndTheStatisticsSaySo)
{
    for (int word = 0; word < 12; ++word)
        plc.setWord('D', word, quint16(word + 1));
    plc.setCorruptFcsEvery(3);
    const ProgramRun run =
        runHostlink(onPlc({"read", "--block-words", "1", "--retries", "2", "--stats", "--json", "DM0:int16*12"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonObject document = run.json();
    const QJsonArray items = document.value("items").toArray();
    ASSERT_EQ(items.size(), 12) << run.out.toStdString();
    for (int word = 0; word < 12; ++word)
        EXPECT_EQ(items[word].toObject().value("value").toString(), QString::number(word + 1)) << word;
    const QJsonArray lines = document.value("lines").toArray();
    ASSERT_EQ(lines.size(), 1) << run.out.toStdString();
    const QJsonObject line = lines.first().toObject();
    EXPECT_EQ(line.value("port").toString(), plc.devicePath());
    EXPECT_EQ(line.value("unit").toInt(), 0);
    EXPECT_GE(line.value("retries").toInt(), 4);
    EXPECT_GE(line.value("fcsErrors").toInt(), 4);
}

// Variables set for one test, and taken away again at its end.
class Environment
{
public:
    explicit Environment(std::initializer_list<std::pair<const char *, QString>> variables)
    {
        for (const auto &[name, value] : variables) {
            qputenv(name, value.toLocal8Bit());
            names.append(name);
        }
    }
    ~Environment()
    {
        for (const char *name : names)
            qunsetenv(name);
    }

private:
    QList<const char *> names;
};

TEST_F(CliTest, TakesTheLineFromTheEnvironmentBelowTheCommandLine)
{
    plc.setWord('D', 100, 5);
    {
        const Environment line({{"HOSTLINK_PORT", plc.devicePath()}, {"HOSTLINK_BAUD", "19200"},
                                {"HOSTLINK_PARITY", "none"}, {"HOSTLINK_DATA_BITS", "8"},
                                {"HOSTLINK_STOP_BITS", "1"}, {"HOSTLINK_TIMEOUT", "700"}});
        const ProgramRun run = runHostlink({"read", "--verbose", "DM100:int16"});
        EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
        EXPECT_EQ(tableValues(run.outLines(), 0).value("DM100:int16"), "5");
        EXPECT_TRUE(run.err.contains("hostlink: line: " + plc.devicePath() + ", unit 0, 19200 baud 8N1, time-out 700 ms"))
            << run.err.toStdString();
    }
    {
        const Environment elsewhere({{"HOSTLINK_PORT", "/dev/no-such-port"}, {"HOSTLINK_BAUD", "19200"}});
        const ProgramRun run = runHostlink(onPlc({"read", "--baud", "9600", "--verbose", "DM100:int16"}));
        EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains("hostlink: line: " + plc.devicePath() + ", unit 0, 9600 baud"))
            << run.err.toStdString();
    }
    {
        const Environment unit({{"HOSTLINK_PORT", "/dev/no-such-port"}, {"HOSTLINK_UNIT", "3"}});
        const ProgramRun run = runHostlink({"read", "--simulate", "--verbose", "DM100:int16"});
        EXPECT_EQ(run.exitStatus, 0) << "a simulated PLC needs no port: " << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(", unit 3, ")) << run.err.toStdString();
    }
}

TEST(Cli, NamesTheEnvironmentVariableThatIsWrong)
{
    const std::vector<std::pair<const char *, const char *>> rows = {
        {"HOSTLINK_BAUD", "HOSTLINK_BAUD must be one of 1200, "},
        {"HOSTLINK_UNIT", "HOSTLINK_UNIT must be a number from 0 to 99, not 'fast'"},
        {"HOSTLINK_TIMEOUT", "HOSTLINK_TIMEOUT must be a number from 1 to "},
    };
    for (const auto &[name, message] : rows) {
        SCOPED_TRACE(name);
        const Environment wrong({{"HOSTLINK_PORT", "ttyUSB0"}, {name, "fast"}});
        const ProgramRun run = runHostlink({"read", "DM100:int16"});
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("hostlink: ") + message)) << run.err.toStdString();
    }
}

// Standard output holds the results alone, whichever command counted.
TEST_F(CliTest, StatisticsGoToStandardErrorForEveryCommand)
{
    const QString counted = "hostlink: line " + plc.devicePath() + " unit 0: ";
    const std::vector<QStringList> commands = {{"read", "--stats", "DM100:int16"},
                                               {"write", "--stats", "DM100:int16=3"},
                                               {"watch", "--stats", "--count", "1", "DM100:int16"}};
    for (const QStringList &command : commands) {
        SCOPED_TRACE(command.first().toStdString());
        const ProgramRun run = runHostlink(onPlc(command));
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
        EXPECT_TRUE(run.err.contains(counted)) << run.err.toStdString();
        EXPECT_FALSE(run.out.contains("unit 0: ")) << run.out.toStdString();
    }
}

// The trace leaves the plugin on the port the user gave: the counts name
// it, in text and in JSON.
TEST_F(CliTest, StatisticsNameThePortGivenAlsoWhenTraced)
{
    const QString counted = "line " + plc.devicePath() + " unit 0: ";
    const ProgramRun text = runHostlink(onPlc({"read", "--trace", "--stats", "DM100:int16"}));
    ASSERT_TRUE(text.finished);
    EXPECT_EQ(text.exitStatus, 0) << text.err.toStdString();
    EXPECT_TRUE(text.err.contains("hostlink: " + counted)) << text.err.toStdString();
    EXPECT_FALSE(text.out.contains(counted)) << "statistics among the results: " << text.out.toStdString();

    const ProgramRun json = runHostlink(onPlc({"read", "--trace", "--stats", "--json", "DM100:int16"}));
    ASSERT_TRUE(json.finished);
    const QJsonArray lines = json.json().value("lines").toArray();
    ASSERT_EQ(lines.size(), 1) << json.out.toStdString();
    EXPECT_EQ(lines.first().toObject().value("port").toString(), plc.devicePath());

    const ProgramRun watch = runHostlink(onPlc({"watch", "--trace", "--count", "1", "DM100:int16"}));
    ASSERT_TRUE(watch.finished);
    EXPECT_TRUE(watch.err.contains("\nhostlink: " + counted)) << watch.err.toStdString();
}

namespace {

struct InfoRow {
    const char *name;
    QByteArray model;
    SimulatedPlc::Mode mode;
    QByteArray message;
    std::vector<const char *> out;
};

void PrintTo(const InfoRow &row, std::ostream *out)
{
    *out << row.name;
}

class Info : public CliTest, public ::testing::WithParamInterface<InfoRow>
{
};

const InfoRow infoRows[] = {
    {"CsCjInMonitorMode", "30", SimulatedPlc::Mode::Monitor, "",
     {"model    CS/CJ (code 30)", "mode     MONITOR", "message  none"}},
    {"CqmInRunModeWithAMessage", "11", SimulatedPlc::Mode::Run, "PUMP 2 OVERLOAD",
     {"model    C2000H/CQM1/CPM1 (also CPM2A, CPM2C, SRM1) (code 11)", "mode     RUN", "message  PUMP 2 OVERLOAD"}},
    {"MessageWithTheStartCharacter", "30", SimulatedPlc::Mode::Monitor, "PUMP@2 OVERLOAD",
     {"model    CS/CJ (code 30)", "mode     MONITOR", "message  PUMP@2 OVERLOAD"}},
    {"UnlistedModelInProgramMode", "7F", SimulatedPlc::Mode::Program, "",
     {"model    7F (code 7F)", "mode     PROGRAM", "message  none"}},
};

} // namespace

// What is on the other end: the model, the operating mode and the message,
// asked with MM and MS through the driver's line unit.
TEST_P(Info, NamesTheModelTheModeAndTheMessage)
{
    const InfoRow &row = GetParam();
    plc.setModel(row.model);
    plc.setMode(row.mode);
    plc.setMessage(row.message);
    const ProgramRun run = runHostlink(onPlc({"info"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    QStringList expected;
    for (const char *line : row.out)
        expected.append(QString::fromLatin1(line));
    EXPECT_EQ(run.outLines(), expected);
    // The status read that learns the echo, then the program's own two.
    QList<QByteArray> sent;
    for (const QByteArray &frame : plc.commands()) {
        if (!isMarker(frame))
            sent.append(frame);
    }
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].left(5), "@00MS");
    EXPECT_EQ(sent[1].left(5), "@00MM");
    EXPECT_EQ(sent[2].left(5), "@00MS");
}

INSTANTIATE_TEST_SUITE_P(Rows, Info, ::testing::ValuesIn(infoRows), RowName());

TEST_F(CliTest, InfoAsJsonAndForAUnitThatDoesNotAnswer)
{
    const ProgramRun run = runHostlink(onPlc({"info", "--json"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonObject document = run.json();
    EXPECT_EQ(document.value("model").toString(), "CS/CJ");
    EXPECT_EQ(document.value("modelCode").toString(), "30");
    EXPECT_EQ(document.value("mode").toString(), "MONITOR");
    EXPECT_TRUE(document.value("message").isNull());
    EXPECT_TRUE(document.value("deviceError").isNull());

    const ProgramRun dead = runHostlink(onPlc({"info", "--unit", "9", "--timeout", "100"}));
    ASSERT_TRUE(dead.finished);
    EXPECT_EQ(dead.exitStatus, 2);
    EXPECT_TRUE(dead.err.contains("device error: Timeout: nothing came back (")) << dead.err.toStdString();
    EXPECT_TRUE(dead.err.contains("hostlink scan --port")) << dead.err.toStdString();
}

// A program that ended out of step with the PLC leaves its late answer on
// the line. The next program begins with a marker of its own: it takes the
// late word neither for its own bit's word nor for anything else. Paced at
// 9600 baud both ways; the answer is 900 ms late against 200.
TEST_F(CliTest, NextProgramNeverTakesTheLateAnswerOfOneThatEnded)
{
    plc.setBaud(9600, 11);
    plc.setPaceCommands(true);
    plc.setWord('D', 100, 0x1111);
    plc.setWord('D', 200, 0x2222);
    SimulatedPlc::Behaviour late;
    late.delayMs = 900;
    plc.setBehaviourFor(FirstItemCommand, late);
    const QStringList timeout = {QStringLiteral("--timeout"), QStringLiteral("200")};

    const ProgramRun reader = runHostlink(onPlc(QStringList{QStringLiteral("read")} + timeout +
                                                QStringList{QStringLiteral("DM100:word")}));
    ASSERT_TRUE(reader.finished);
    EXPECT_EQ(reader.exitStatus, 2);

    // Whether its marker comes back depends on how soon it starts; either
    // way it writes the bit into DM200's own word or not at all.
    const QStringList bitWrite = QStringList{QStringLiteral("write")} + timeout +
                                 QStringList{QStringLiteral("DM200.3:bool=1")};
    const ProgramRun writer = runHostlink(onPlc(bitWrite));
    ASSERT_TRUE(writer.finished);
    EXPECT_NE(plc.word('D', 200), 0x1119) << "DM100's late word written back as DM200's";
    EXPECT_EQ(plc.word('D', 200), writer.exitStatus == 0 ? 0x222A : 0x2222) << writer.err.toStdString();

    const ProgramRun again = runHostlink(onPlc(bitWrite));
    EXPECT_EQ(again.exitStatus, 0) << again.err.toStdString();
    EXPECT_EQ(plc.word('D', 200), 0x222A);
    EXPECT_EQ(plc.word('D', 100), 0x1111);
}

// A program killed while it waits for an answer leaves it on the line with
// no marker after it. On a 2-wire line that hands every command back, the
// next program's first marker is copied by the line at once: it must not
// take that copy for the unit's and the late answer for its own item's.
TEST_F(CliTest, NextProgramOnAnEchoingLineNeverTakesTheAnswerOfOneKilled)
{
    plc.setEcho(true);
    plc.setWord('D', 100, 0x1111);
    plc.setWord('D', 200, 0x2222);
    SimulatedPlc::Behaviour late;
    late.delayMs = 2000;
    plc.setBehaviourFor(FirstItemCommand, late);

    RunningHostlink killed(onPlc({QStringLiteral("read"), QStringLiteral("--timeout"), QStringLiteral("5000"),
                                  QStringLiteral("DM100:word")}));
    ASSERT_TRUE(killed.started());
    ASSERT_TRUE(plc.waitForCommands(FirstItemCommand + 1, 10000)) << "its read of DM100 reached the PLC";
    killed.stopWith(SIGKILL);

    const ProgramRun next = runHostlink(onPlc({QStringLiteral("read"), QStringLiteral("--timeout"),
                                               QStringLiteral("3000"), QStringLiteral("DM200:word")}));
    ASSERT_TRUE(next.finished);
    EXPECT_EQ(next.exitStatus, 0) << next.err.toStdString();
    EXPECT_EQ(tableValues(next.outLines(), 0).value("DM200:word"), QString::number(0x2222))
        << "0x1111 is DM100's late answer";
}

} // namespace
