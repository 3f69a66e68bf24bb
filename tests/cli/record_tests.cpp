// What the program hands the driver: the device record of a call, read back
// from a plugin that writes down each record it is given. Each option must
// land under the device setting the README names for it, as the driver
// reads it, and every other setting be there at the program's default, as
// a host's record has every setting.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <ostream>
#include <vector>

namespace {

struct RecordRow {
    const char *name;
    std::vector<const char *> arguments; // the command word first; the port and the item are added
    const char *unit;
    std::vector<std::pair<const char *, const char *>> changed; // from the defaults
};

void PrintTo(const RecordRow &row, std::ostream *out)
{
    *out << row.name;
}

// The record with no option given: the settings the plugin proposes for a
// new device, at the program's own time-out and block sizes.
QMap<QString, QString> defaults(const QString &port)
{
    return {{"serial_port", port},     {"baudrate", "9600"},        {"parity", "E"},
            {"data_bits", "7"},        {"stop_bits", "2"},          {"timeout", "500"},
            {"read_block_words", "30"}, {"write_block_words", "29"}, {"rs485", "0"},
            {"rts_before_send", "0"},  {"rts_after_send", "0"},     {"retries", "0"},
            {"send_delay", "0"},       {"demote_after", "0"},       {"demote_for", "30000"},
            {"word_order", "low_first"}, {"byte_order", "low_first"}};
}

class DeviceRecords : public ::testing::TestWithParam<RecordRow>
{
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    // The first call's record, as the plugin wrote it down.
    QJsonObject firstRecord() const
    {
        QFile file(port());
        if (!file.open(QIODevice::ReadOnly))
            return QJsonObject();
        return QJsonDocument::fromJson(file.readLine()).object();
    }
    QString port() const { return folder.filePath(QStringLiteral("line")); }

    QTemporaryDir folder;
};

TEST_P(DeviceRecords, HoldEveryOptionUnderItsSettingAndTheRestAtTheDefaults)
{
    const RecordRow &row = GetParam();
    const bool write = QLatin1String(row.arguments.front()) == QLatin1String("write");
    QStringList arguments = {fmt(row.arguments.front()), "--plugin", RECORDING_PLUGIN, "--port", port()};
    for (size_t i = 1; i < row.arguments.size(); ++i)
        arguments.append(fmt(row.arguments[i]));
    arguments.append(write ? "DM0:int16=1" : "DM0:int16");
    const ProgramRun run = runHostlink(arguments);
    ASSERT_TRUE(run.finished);
    ASSERT_NE(run.exitStatus, 64) << "a usage error: " << run.err.toStdString();

    QMap<QString, QString> expected = defaults(port());
    for (const auto &change : row.changed)
        expected.insert(fmt(change.first), fmt(change.second));
    const QJsonObject record = firstRecord();
    EXPECT_EQ(record.value("unit").toString(), fmt(row.unit));
    QMap<QString, QString> properties;
    const QJsonObject given = record.value("properties").toObject();
    for (auto each = given.begin(); each != given.end(); ++each)
        properties.insert(each.key(), each.value().toString());
    EXPECT_EQ(properties, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cli, DeviceRecords,
    ::testing::Values(
        RecordRow{"ReadDefaults", {"read"}, "0", {}},
        RecordRow{"WriteDefaults", {"write"}, "0", {}},
        RecordRow{"WatchAsARead", {"watch", "--count", "1"}, "0", {}},
        RecordRow{"EveryLongOption",
                  {"read", "--unit", "7", "--baud", "19200", "--parity", "odd", "--data-bits", "8", "--stop-bits",
                   "1", "--timeout", "1234", "--block-words", "1", "--rs485", "--rts-before", "3", "--rts-after",
                   "4", "--retries", "2", "--send-delay", "5", "--demote-after", "6", "--demote-for", "7000"},
                  "7",
                  {{"baudrate", "19200"},
                   {"parity", "O"},
                   {"data_bits", "8"},
                   {"stop_bits", "1"},
                   {"timeout", "1234"},
                   {"read_block_words", "1"},
                   {"rs485", "1"},
                   {"rts_before_send", "3"},
                   {"rts_after_send", "4"},
                   {"retries", "2"},
                   {"send_delay", "5"},
                   {"demote_after", "6"},
                   {"demote_for", "7000"}}},
        RecordRow{"ShortOptionsAndParityWords",
                  {"read", "-a", "3", "-b", "1200", "-P", "NONE", "-d", "5", "-s", "1", "-F"},
                  "3",
                  {{"baudrate", "1200"}, {"parity", "N"}, {"data_bits", "5"}, {"stop_bits", "1"}, {"rs485", "1"}}},
        RecordRow{"ParityLetterInAnyCase", {"write", "-P", "e"}, "0", {}},
        RecordRow{"TracedAsUntraced", {"read", "--trace", "--rs485"}, "0", {{"rs485", "1"}}},
        RecordRow{"WriteBlocksUnderTheirOwnSetting", {"write", "--block-words", "7"}, "0",
                  {{"write_block_words", "7"}}},
        RecordRow{"OrdersOfAWrite", {"write", "--word-order", "high_first", "--byte-order", "high_first"}, "0",
                  {{"word_order", "high_first"}, {"byte_order", "high_first"}}},
        RecordRow{"OrderChoicesInAnyCaseWithHexForTheProgramAlone",
                  {"watch", "--count", "1", "--hex", "--word-order", "HIGH_FIRST"}, "0",
                  {{"word_order", "high_first"}}},
        RecordRow{"NumbersAsPlainDigits", {"read", "--unit", "05", "--send-delay", "007", "--timeout", "0100"}, "5",
                  {{"send_delay", "7"}, {"timeout", "100"}}}),
    RowName());

// A plugin of another build has no tap on its lines: the program says so,
// naming the file, and makes the call untraced.
TEST(Cli, TraceOnAPluginWithoutATapSaysSoAndCallsUntraced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString port = folder.filePath(QStringLiteral("line"));
    const ProgramRun run =
        runHostlink({"read", "--plugin", RECORDING_PLUGIN, "--port", port, "--trace", "DM0:int16"});
    ASSERT_TRUE(run.finished);
    EXPECT_TRUE(run.err.startsWith("hostlink: no trace: " + fmt(RECORDING_PLUGIN) + " has no tap on its lines: "))
        << run.err.toStdString();
    EXPECT_TRUE(QFile::exists(port)) << "the call was made";
}

} // namespace
