// What the PLC is and does, and how its line fares, read as items beside
// the memory areas': each shown as its item's type shows a value, asked
// with as few commands as serve them, and never written.

#include "pluginfixture.h"

#include "addressing/datatypes.h"
#include "plugin/linestatistics.h"
#include "tests/support/rowname.h"

namespace {

const QString Value = QStringLiteral("value");

QString valueOf(const DataItem &item)
{
    return item.values.value(Value);
}

// A first call learns the line and brings it in step, so that each later
// call sends its items' commands and nothing else.
class StateItems : public PluginFixture
{
protected:
    void SetUp() override
    {
        PluginFixture::SetUp();
        LogList first = deviceList({makeItem(QStringLiteral("DM0"), Int16)});
        ASSERT_EQ(plugin->readData(&first), 1);
        HostMonitor::clear();
    }

    LogList device(const QList<DataItem> &items, int unit = 0, const char *blockWords = "1")
    {
        LogList list = deviceList(items);
        list.device.slaveId = QString::number(unit);
        list.device.properties["read_block_words"] = blockWords;
        list.device.properties["write_block_words"] = blockWords;
        list.device.properties["retries"] = "1";
        return list;
    }

    // The frames the PLC took from the given command on.
    QList<QByteArray> sentSince(int from) const { return plc.commands().mid(from); }

    LineCounters countsOfUnit(int unit)
    {
        auto *statistics = qobject_cast<LineStatisticsInterface *>(loader.instance());
        EXPECT_NE(statistics, nullptr);
        for (const LineRegistry::UnitCounters &line : statistics ? statistics->lineStatistics()
                                                                 : QList<LineRegistry::UnitCounters>()) {
            if (line.port == plc.devicePath() && line.unit == unit)
                return line.counters;
        }
        return LineCounters();
    }
};

struct StateRow {
    const char *name;
    const char *address;
    int dataType;
    void (*setUp)(SimulatedPlc &plc);
    const char *value; // nullptr: refused, with the error below
    const char *error; // what the item's error text begins with
    QList<QByteArray> sent;
};

void PrintTo(const StateRow &row, std::ostream *out)
{
    *out << row.name;
}

class EachStateItem : public StateItems, public ::testing::WithParamInterface<StateRow>
{
};

void inRun(SimulatedPlc &plc)
{
    plc.setMode(SimulatedPlc::Mode::Run);
}

void inProgram(SimulatedPlc &plc)
{
    plc.setMode(SimulatedPlc::Mode::Program);
}

void asIs(SimulatedPlc &)
{
}

void withMessage(SimulatedPlc &plc)
{
    plc.setMessage("PUMP 2 OVERLOAD");
}

void asC200h(SimulatedPlc &plc)
{
    plc.setModel("12");
}

void asUnlistedModel(SimulatedPlc &plc)
{
    plc.setModel("7F");
}

void withErrors(SimulatedPlc &plc)
{
    plc.setErrorWords(0x12AB, 0x0040);
}

// Every byte of the clock words a value of its own: 2024-02-28 15:47:23.
void withClock(SimulatedPlc &plc)
{
    plc.setWord('A', 351, 0x4723);
    plc.setWord('A', 352, 0x2815);
    plc.setWord('A', 353, 0x2402);
}

void withLastClockOfCentury(SimulatedPlc &plc)
{
    plc.setWord('A', 351, 0x5959);
    plc.setWord('A', 352, 0x3123);
    plc.setWord('A', 353, 0x9912);
}

void withClockNotBcd(SimulatedPlc &plc)
{
    withClock(plc);
    plc.setWord('A', 352, 0x2A15);
}

void withClockOnC200h(SimulatedPlc &plc)
{
    withClock(plc);
    asC200h(plc);
}

// The frames, FCS and all, as worked out by hand from the command
// references' layouts.
const QByteArray StatusRead = "@00MS5E*\r";
const QByteArray ModelRead = "@00MM40*\r";
const QByteArray ErrorRead = "@00MF004B*\r";
const QByteArray ClockRead = "@00RJ035100035C*\r";

} // namespace

TEST_P(EachStateItem, ShowsItsValueAsItsTypeShowsOneOrSaysWhyNot)
{
    const StateRow &row = GetParam();
    row.setUp(plc);
    const int from = plc.commandCount();
    LogList list = device({makeItem(QString::fromLatin1(row.address), row.dataType)});

    EXPECT_EQ(plugin->readData(&list), 1);
    const DataItem &item = list.items[0];
    if (row.value) {
        EXPECT_EQ(valueOf(item), QString::fromUtf8(row.value));
        EXPECT_TRUE(item.item.lastError.isEmpty()) << item.item.lastError.toStdString();
    } else {
        EXPECT_FALSE(item.values.contains(Value)) << valueOf(item).toStdString();
        EXPECT_TRUE(item.item.lastError.startsWith(QString::fromUtf8(row.error))) << item.item.lastError.toStdString();
    }
    EXPECT_TRUE(list.device.lastError.isEmpty());
    EXPECT_EQ(sentSince(from), row.sent);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, EachStateItem,
    ::testing::Values(
        StateRow{"ModeAsAscii", "_MODE", Ascii, inRun, "RUN", nullptr, {StatusRead}},
        StateRow{"ModeInAnyCase", "_mode", Ascii, asIs, "MONITOR", nullptr, {StatusRead}},
        StateRow{"RunAsInt16", "_MODE", Int16, inRun, "3", nullptr, {StatusRead}},
        StateRow{"ProgramAsWord", "_MODE", Word, inProgram, "0", nullptr, {StatusRead}},
        StateRow{"MonitorAsBcd16", "_MODE", Bcd16, asIs, "0002", nullptr, {StatusRead}},
        StateRow{"RunAsString16", "_MODE", String16, inRun, "0000000000000011", nullptr, {StatusRead}},
        StateRow{"RunAsReal", "_MODE", Real, inRun, "3", nullptr, {StatusRead}},
        StateRow{"RunIsNoBit", "_MODE", Bool, inRun, nullptr, "System: _MODE is 3, which the type Bit cannot hold",
                 {StatusRead}},
        StateRow{"MessageAsAscii", "_MESSAGE", Ascii, withMessage, "PUMP 2 OVERLOAD", nullptr, {StatusRead}},
        StateRow{"NoMessageIsEmpty", "_MESSAGE", Ascii, asIs, "", nullptr, {StatusRead}},
        StateRow{"MessageIsNoNumber", "_MESSAGE", Int16, withMessage, nullptr,
                 "System: _MESSAGE is a text, not a number: read it as Ascii", {}},
        StateRow{"ModelAsAscii", "_MODEL", Ascii, asC200h, "C20H/C28H/C40H, C200H, C200HS, C200HX/HG/HE", nullptr,
                 {ModelRead}},
        StateRow{"UnlistedModelIsItsCode", "_MODEL", Ascii, asUnlistedModel, "7F", nullptr, {ModelRead}},
        StateRow{"ModelIsNoNumber", "_MODEL", DoubleWord, asIs, nullptr, "System: _MODEL is a text, not a number",
                 {}},
        StateRow{"ErrorsAsAscii", "_ERRORS", Ascii, withErrors, "12AB0040", nullptr, {ErrorRead}},
        StateRow{"ErrorsAsDoubleWord", "_ERRORS", DoubleWord, withErrors, "313196608", nullptr, {ErrorRead}},
        StateRow{"ErrorsTooWideForAWord", "_ERRORS", Word, withErrors, nullptr,
                 "System: _ERRORS is 313196608, which the type Hexadecimal 16 bits - word cannot hold", {ErrorRead}},
        StateRow{"ClockAsAscii", "_CLOCK", Ascii, withClock, "2024-02-28 15:47:23", nullptr, {ModelRead, ClockRead}},
        StateRow{"ClockAtTheCenturysEnd", "_clock", Ascii, withLastClockOfCentury, "2099-12-31 23:59:59", nullptr,
                 {ModelRead, ClockRead}},
        StateRow{"ClockWordsThatAreNoDate", "_CLOCK", Ascii, withClockNotBcd, nullptr,
                 "System: _CLOCK: the clock words hold A351 4723, A352 2A15, A353 2402, which is no date",
                 {ModelRead, ClockRead}},
        StateRow{"ClockOnAnotherModel", "_CLOCK", Ascii, withClockOnC200h, nullptr,
                 "System: _CLOCK is read from the clock words A351 to A353 of CS/CJ PLCs; this unit answered "
                 "model 12 (C20H/C28H/C40H, C200H, C200HS, C200HX/HG/HE)",
                 {ModelRead}},
        StateRow{"ClockIsNoNumber", "_CLOCK", Int32, withClock, nullptr, "System: _CLOCK is a text, not a number", {}}),
    RowName());

// A PLC's end code for a service command is the item's error, in the
// catalogue's words, as for an area read.
TEST_F(StateItems, AServiceCommandTheUnitRefusesIsThatItemsPlcError)
{
    SimulatedPlc::Behaviour refuse;
    refuse.endCode = "21";
    plc.setBehaviourFor(plc.commandCount(), refuse);
    LogList list = device({makeItem(QStringLiteral("_ERRORS"), Ascii), makeItem(QStringLiteral("DM1"), Int16)});

    EXPECT_EQ(plugin->readData(&list), 1);
    EXPECT_EQ(list.items[0].item.lastError, QStringLiteral(" PLC: An error occurred in the PC\u2019s CPU."));
    EXPECT_FALSE(list.items[0].values.contains(Value));
    EXPECT_EQ(valueOf(list.items[1]), QStringLiteral("0"));
}

struct MixedRow {
    const char *name;
    const char *blockWords;
    QList<QByteArray> sent;
};

void PrintTo(const MixedRow &row, std::ostream *out)
{
    *out << row.name;
}

class MixedWithAreaItems : public StateItems, public ::testing::WithParamInterface<MixedRow>
{
};

// The mode and the message come from one status read, however many items
// name them and whatever stands between them.
TEST_P(MixedWithAreaItems, OneStatusReadAnswersEveryModeAndMessageItem)
{
    plc.setMode(SimulatedPlc::Mode::Run);
    plc.setMessage("LOW OIL");
    plc.setWord('D', 1, 7);
    plc.setWord('D', 2, 8);
    const int from = plc.commandCount();
    LogList list = device({makeItem(QStringLiteral("DM1"), Int16), makeItem(QStringLiteral("_MODE"), Ascii),
                           makeItem(QStringLiteral("_MESSAGE"), Ascii), makeItem(QStringLiteral("DM2"), Int16),
                           makeItem(QStringLiteral("_MODE"), Int16)},
                          0, GetParam().blockWords);

    EXPECT_EQ(plugin->readData(&list), 1);
    const QStringList expected = {"7", "RUN", "LOW OIL", "8", "3"};
    for (int i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(valueOf(list.items[i]), expected[i]) << i;
        EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << i;
    }
    EXPECT_EQ(sentSince(from), GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Plugin, MixedWithAreaItems,
    ::testing::Values(MixedRow{"ItemByItem", "1", {"@00RD0001000156*\r", StatusRead, "@00RD0002000155*\r"}},
                      MixedRow{"InBlocks", "10", {StatusRead, "@00RD0001000255*\r"}}),
    RowName());

// The model decides whether the clock words can be read at all; a port and
// unit is asked for it once, and the next calls go by the answer.
TEST_F(StateItems, TheModelIsAskedOncePerPortAndUnit)
{
    withClock(plc);
    plc.addUnit(1);
    const QList<DataItem> items = {makeItem(QStringLiteral("_MODEL"), Ascii), makeItem(QStringLiteral("_CLOCK"), Ascii)};

    int from = plc.commandCount();
    LogList first = device(items);
    EXPECT_EQ(plugin->readData(&first), 1);
    EXPECT_EQ(sentSince(from), (QList<QByteArray>{ModelRead, ClockRead}));

    from = plc.commandCount();
    LogList again = device(items);
    EXPECT_EQ(plugin->readData(&again), 1);
    EXPECT_EQ(sentSince(from), QList<QByteArray>{ClockRead});
    EXPECT_EQ(valueOf(again.items[0]), QStringLiteral("CS/CJ"));
    EXPECT_EQ(valueOf(again.items[1]), QStringLiteral("2024-02-28 15:47:23"));

    from = plc.commandCount();
    LogList otherUnit = device(items, 1);
    EXPECT_EQ(plugin->readData(&otherUnit), 1);
    const QList<QByteArray> sent = sentSince(from);
    EXPECT_EQ(sent.count("@01MM41*\r"), 1);
    EXPECT_EQ(sent.count("@01RJ035100035D*\r"), 1);
}

// The counts are those the plugin object keeps for the unit, as they stood
// when the call began: the call's own exchanges are not in them.
TEST_F(StateItems, CountsAreTheUnitsAsTheCallBegan)
{
    // One damaged answer, sent again: a retry and an FCS error to count.
    SimulatedPlc::Behaviour damaged;
    damaged.corruptFcs = true;
    plc.setBehaviourFor(plc.commandCount(), damaged);
    LogList trouble = device({makeItem(QStringLiteral("DM1"), Int16)});
    ASSERT_EQ(plugin->readData(&trouble), 1);
    const LineCounters before = countsOfUnit(0);
    ASSERT_GT(before.fcsErrors, 0u);
    ASSERT_GT(before.retries, 0u);

    const struct {
        const char *address;
        int dataType;
        quint64 expected;
    } counts[] = {
        {"_ANSWERS", Int16, before.answers},
        {"_TIMEOUTS", Word, before.timeouts},
        {"_FCS_ERRORS", UInt32, before.fcsErrors},
        {"_RETRIES", Int64, before.retries},
        {"_SKIPPED", QuadWord, before.skipped},
        {"_LAST_MS", Int32, quint64((before.lastAnswerUs + 500) / 1000)},
        {"_LONGEST_MS", UInt16, quint64((before.longestAnswerUs + 500) / 1000)},
    };
    QList<DataItem> items = {makeItem(QStringLiteral("DM1"), Int16)};
    for (const auto &count : counts) {
        items.append(makeItem(QLatin1String(count.address), count.dataType));
        items.append(makeItem(QLatin1String(count.address), Ascii));
    }
    LogList list = device(items);
    EXPECT_EQ(plugin->readData(&list), 1);
    for (size_t i = 0; i < std::size(counts); ++i) {
        SCOPED_TRACE(counts[i].address);
        EXPECT_EQ(valueOf(list.items[int(2 * i + 1)]), QString::number(counts[i].expected));
        EXPECT_EQ(valueOf(list.items[int(2 * i + 2)]), QString::number(counts[i].expected));
    }

    // Counts alone take no exchange, and now hold the call before.
    const int from = plc.commandCount();
    LogList countsOnly = device({makeItem(QStringLiteral("_ANSWERS"), Ascii)});
    EXPECT_EQ(plugin->readData(&countsOnly), 1);
    EXPECT_EQ(plc.commandCount(), from);
    EXPECT_EQ(valueOf(countsOnly.items[0]), QString::number(countsOfUnit(0).answers));
    EXPECT_GT(countsOfUnit(0).answers, before.answers);
}

struct RefusedRow {
    const char *name;
    const char *blockWords;
};

void PrintTo(const RefusedRow &row, std::ostream *out)
{
    *out << row.name;
}

class StateWrites : public StateItems, public ::testing::WithParamInterface<RefusedRow>
{
};

// Nothing of the PLC's state is written through an item, whatever its type
// and value: the items say so, and the items beside them are written.
TEST_P(StateWrites, AreRefusedWithNothingSent)
{
    const int from = plc.commandCount();
    LogList list = device({makeItem(QStringLiteral("_MODE"), Int16, QStringLiteral("3")),
                           makeItem(QStringLiteral("_clock"), Ascii, QStringLiteral("2024-01-01 00:00:00")),
                           makeItem(QStringLiteral("_ANSWERS"), Bool, QStringLiteral("1")),
                           makeItem(QStringLiteral("_MESSAGE"), Bool, QStringLiteral("x")),
                           makeItem(QStringLiteral("DM1"), Int16, QStringLiteral("5"))},
                          0, GetParam().blockWords);

    EXPECT_EQ(plugin->writeData(&list), 1);
    const char *const names[] = {"_MODE", "_CLOCK", "_ANSWERS", "_MESSAGE"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(list.items[i].item.lastError,
                  QStringLiteral("System: %1 is read only: the PLC's state and the line's counts are never written, "
                                 "and nothing was sent")
                      .arg(QLatin1String(names[i])));
    }
    EXPECT_TRUE(list.items[4].item.lastError.isEmpty());
    EXPECT_EQ(plc.word('D', 1), 5);
    EXPECT_EQ(sentSince(from), QList<QByteArray>{"@00WD0001000557*\r"});
}

INSTANTIATE_TEST_SUITE_P(Plugin, StateWrites,
                         ::testing::Values(RefusedRow{"ItemByItem", "1"}, RefusedRow{"InBlocks", "10"}), RowName());
