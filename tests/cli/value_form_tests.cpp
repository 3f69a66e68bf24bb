// How hostlink lays values out and shows them: the device's word and byte
// orders as options, and values in hexadecimal (--hex, and 0x values to
// write), against a simulated PLC whose memory is the oracle.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/markers.h"
#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <vector>

namespace {

struct PlacedValue {
    const char *item;            // with "=VALUE" to write
    int firstWord;               // in DM
    std::vector<quint16> words;  // from the item's address up
    const char *shown;           // as the program prints it
};

QStringList valuesOf(const ProgramRun &run)
{
    QStringList values;
    for (const QJsonValue &item : run.json().value("items").toArray())
        values.append(item.toObject().value("value").toString());
    return values;
}

class ValueForms : public CliTest
{
protected:
    // Writes the rows with the options, checks their words in memory, then
    // reads them back with the options: both print the rows' values.
    void writeAndReadBack(const std::vector<PlacedValue> &rows, const QStringList &options)
    {
        QStringList write = QStringList{"write", "--json"} + options;
        QStringList read = QStringList{"read", "--json"} + options;
        QStringList shown;
        for (const PlacedValue &row : rows) {
            write.append(fmt(row.item));
            read.append(fmt(row.item).section('=', 0, 0));
            shown.append(fmt(row.shown));
        }
        const ProgramRun written = runHostlink(onPlc(write));
        ASSERT_TRUE(written.finished);
        EXPECT_EQ(written.exitStatus, 0) << written.out.toStdString() << written.err.toStdString();
        EXPECT_EQ(valuesOf(written), shown);
        for (const PlacedValue &row : rows) {
            for (size_t i = 0; i < row.words.size(); ++i)
                EXPECT_EQ(plc.word('D', row.firstWord + int(i)), row.words[i]) << row.item << " word " << i;
        }
        const ProgramRun readBack = runHostlink(onPlc(read));
        ASSERT_TRUE(readBack.finished);
        EXPECT_EQ(readBack.exitStatus, 0) << readBack.err.toStdString();
        EXPECT_EQ(valuesOf(readBack), shown);
    }
};

} // namespace

TEST_F(ValueForms, OrdersOptionsLayTheWordsAndBytesOut)
{
    writeAndReadBack({{"DM0:int32=-100000", 0, {0x7960, 0xFFFE}, "-100000"},
                      {"DM2:lreal=3.141592653589793", 2, {0x2D18, 0x5444, 0x21FB, 0x4009}, "3.141592653589793"},
                      {"DM6:ascii=AB", 6, {0x4241}, "AB"}},
                     {});
    writeAndReadBack({{"DM0:int32=-100000", 0, {0xFFFE, 0x7960}, "-100000"},
                      {"DM2:lreal=3.141592653589793", 2, {0x4009, 0x21FB, 0x5444, 0x2D18}, "3.141592653589793"},
                      {"DM6:ascii=AB", 6, {0x4142}, "AB"}},
                     {"--word-order", "high_first", "--byte-order", "high_first"});
    // Read in the other order, the same words are another value.
    const ProgramRun other = runHostlink(onPlc({"read", "--json", "DM0:int32", "DM6:ascii"}));
    EXPECT_EQ(valuesOf(other), (QStringList{"2036400126", "BA"}));
}

// Shown in hex for word, dword and qword alone; 0x taken for every integer
// type but BCD, as the same number in decimal.
TEST_F(ValueForms, HexShowsTheWordTypesAndTakesHexForTheIntegerTypes)
{
    writeAndReadBack({{"DM0:word=0xBEEF", 0, {0xBEEF}, "0xBEEF"},
                      {"DM1:dword=0x1234abcd", 1, {0xABCD, 0x1234}, "0x1234ABCD"},
                      {"DM3:qword=0XFF", 3, {0x00FF, 0, 0, 0}, "0x00000000000000FF"},
                      {"DM7:int16=0x7FFF", 7, {0x7FFF}, "32767"},
                      {"DM8:uint32=0x10000", 8, {0x0000, 0x0001}, "65536"},
                      {"DM10:int64=0x00000000000000000001", 10, {1, 0, 0, 0}, "1"},
                      {"DM14:bcd16=42", 14, {0x0042}, "0042"}},
                     {"--hex"});
    // The hex forms are the program's: the plugin gets decimal and gives it.
    const ProgramRun plain = runHostlink(onPlc({"read", "--json", "DM0:word", "DM1:dword"}));
    EXPECT_EQ(valuesOf(plain), (QStringList{"48879", "305441741"}));
    const ProgramRun watched = runHostlink(onPlc({"watch", "--hex", "--count", "1", "DM1:dword"}));
    EXPECT_TRUE(watched.outLines().value(0).endsWith("DM1:dword  0x1234ABCD")) << watched.out.toStdString();
}

// A number its type cannot hold is the plugin's refusal, as in decimal,
// and nothing is sent for it.
TEST_F(ValueForms, AHexValueTheTypeCannotHoldIsRefusedAndNotSent)
{
    const ProgramRun run = runHostlink(onPlc({"write", "--json", "DM0:word=0x10000", "DM1:int16=0x8000",
                                              "DM2:qword=0x10000000000000000", "DM6:uint64=0xFFFFFFFFFFFFFFFF"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 1);
    const QJsonArray items = run.json().value("items").toArray();
    ASSERT_EQ(items.size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(items[i].toObject().value("error").toString(), "System: Type size exceeded") << i;
    EXPECT_EQ(items[3].toObject().value("value").toString(), "18446744073709551615");
    EXPECT_EQ(withoutMarkers(plc.commands()).size(), 1);
    EXPECT_EQ(plc.word('D', 0), 0);
    EXPECT_EQ(plc.word('D', 1), 0);
    EXPECT_EQ(plc.word('D', 2), 0);
    EXPECT_EQ(plc.word('D', 6), 0xFFFF);
}

// A write whose acknowledgement was lost is read back as it was written:
// in the other order the same words would read as another value.
TEST_F(ValueForms, TheAdvicesReadBackKeepsTheWritesOrder)
{
    SimulatedPlc::Behaviour silent;
    silent.silent = true;
    plc.setBehaviourFor(FirstItemCommand, silent);
    const ProgramRun run =
        runHostlink(onPlc({"write", "--timeout", "200", "--word-order", "high_first", "DM0:int32=7"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_TRUE(run.err.contains("read it back with 'hostlink read --port " + plc.devicePath() +
                                 " --unit 0 --word-order high_first DM0:int32' before writing again"))
        << run.err.toStdString();
}
