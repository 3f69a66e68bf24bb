// Items kept in a CSV file (--items): read, written and watched as if named
// on the command line, each with the name the file gives it beside its
// address; a file that does not do is a usage error at its line.

#include "clitest.h"
#include "hostlinkprogram.h"

#include "tests/support/qtprinters.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <vector>

namespace {

class ItemsFileCli : public CliTest
{
protected:
    // The text in a file of the test's own folder; its path.
    QString file(const QByteArray &text)
    {
        const QString path = folder.filePath(QStringLiteral("items%1.csv").arg(++files));
        QFile out(path);
        if (!out.open(QIODevice::WriteOnly) || out.write(text) != text.size())
            ADD_FAILURE() << "cannot write " << path.toStdString();
        return path;
    }

    QTemporaryDir folder;
    int files = 0;
};

TEST_F(ItemsFileCli, ReadsTheItemsOfTheFileWithTheirNames)
{
    plc.setWord('D', 100, 0xFFD6);
    plc.setWord('H', 5, 0x0008);
    plc.setWord('D', 7, 7);
    // Columns in another order, a comment, CRLF line ends, blanks around
    // plain fields, a quoted name with a comma and a doubled quote, and an
    // item without a name.
    const QString items = file("# tank farm\r\nname,type,address\r\n"
                               "\"Level, tank \"\"A\"\"\" , int16 , DM100\r\n"
                               "Pump 3 running,bool,HR5.3\r\n"
                               ",int16,DM7\r\n");
    const ProgramRun run = runHostlink(onPlc({"read", "--items", items, "--json"}));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitStatus, 0) << run.err.toStdString();
    const QJsonArray read = run.json().value("items").toArray();
    ASSERT_EQ(read.size(), 3) << run.out.toStdString();
    EXPECT_EQ(read[0].toObject().value("name").toString(), "Level, tank \"A\"");
    EXPECT_EQ(read[0].toObject().value("value").toString(), "-42");
    EXPECT_EQ(read[1].toObject().value("name").toString(), "Pump 3 running");
    EXPECT_EQ(read[1].toObject().value("value").toString(), "1");
    EXPECT_FALSE(read[2].toObject().contains("name"));
    EXPECT_EQ(read[2].toObject().value("value").toString(), "7");

    // The table has a NAME column beside the address; items from the
    // command line follow those of the file.
    const ProgramRun table = runHostlink(onPlc({"read", "--items", items, "DM7:int16"}));
    ASSERT_TRUE(table.finished);
    const QStringList lines = table.outLines();
    ASSERT_EQ(lines.size(), 5) << table.out.toStdString();
    EXPECT_TRUE(lines[0].startsWith("ITEM")) << lines[0].toStdString();
    EXPECT_EQ(lines[0].simplified(), "ITEM ADDRESS NAME TYPE VALUE");
    EXPECT_EQ(lines[2].simplified(), "HR5.3:bool HR5.3 Pump 3 running bool 1");
    EXPECT_EQ(lines[4].simplified(), "DM7:int16 DM7 int16 7");
}

TEST_F(ItemsFileCli, WritesTheValuesOfTheFileAndWatchesWithTheNames)
{
    const QString items = file("address,type,value,name\nDM10,int16,-5,Set point\nDM11,ascii,\"a,b\",Batch\n");
    const ProgramRun written = runHostlink(onPlc({"write", "--items", items}));
    ASSERT_TRUE(written.finished);
    EXPECT_EQ(written.exitStatus, 0) << written.out.toStdString() << written.err.toStdString();
    EXPECT_EQ(plc.word('D', 10), 0xFFFB);
    EXPECT_EQ(plc.word('D', 11), 0x2C61); // "a," with the first character in the low byte
    EXPECT_EQ(plc.word('D', 12), 0x0062);

    // The same file serves a read: its values are left aside.
    const ProgramRun watch = runHostlink(onPlc({"watch", "--items", items, "--csv", "--count", "1"}));
    ASSERT_TRUE(watch.finished);
    EXPECT_EQ(watch.exitStatus, 0) << watch.err.toStdString();
    EXPECT_EQ(watch.outLines().value(0), "time,DM10:int16 Set point,DM11:ascii Batch,device");
}

struct BadFileRow {
    const char *name;
    const char *command;
    QByteArray text;
    const char *message; // after "FILE"
};

TEST_F(ItemsFileCli, NamesTheFileAndTheLineOfWhatIsWrong)
{
    const std::vector<BadFileRow> rows = {
        {"UnknownColumn", "read", "address,type,colour\n", ":1: unknown column 'colour'"},
        {"NoTypeColumn", "read", "# items\naddress\nDM1\n", ":2: the first line must name the columns address and type"},
        {"NoValueToWrite", "write", "address,type\nDM1,int16\n", ":1: no value column"},
        {"FieldsMissing", "read", "address,type\nDM1,int16\n\nDM2\n", ":4: 1 fields, where the first line names 2"},
        {"UnknownType", "read", "address,type\nDM1,float\n", ":2: unknown type 'float'"},
        {"QuoteNotClosed", "read", "address,type,name\nDM1,int16,\"open\nDM2,int16,x\n", ":2: a quote that is not closed"},
        {"BoolNeitherZeroNorOne", "write", "address,type,value\nHR1.1,bool,2\n", ":2: bad value in 'HR1.1:bool=2'"},
        {"Empty", "read", "# nothing here\n", ": no first line naming the columns"},
    };
    for (const BadFileRow &row : rows) {
        SCOPED_TRACE(row.name);
        const QString items = file(row.text);
        const ProgramRun run = runHostlink({row.command, "--port", "ttyUSB0", "--items", items});
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.exitStatus, 64);
        EXPECT_TRUE(run.err.startsWith("hostlink: " + items + row.message)) << run.err.toStdString();
    }
    const ProgramRun missing = runHostlink({"read", "--port", "ttyUSB0", "--items", folder.filePath("none.csv")});
    EXPECT_EQ(missing.exitStatus, 64);
    EXPECT_TRUE(missing.err.startsWith("hostlink: cannot read the items file " + folder.filePath("none.csv")))
        << missing.err.toStdString();
}

} // namespace
