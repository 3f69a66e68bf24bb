// The device's word and byte orders through the loaded plugin: values of
// several words and texts in the PLC's memory as each order lays them out,
// read and written one command per item and in blocks.

#include "pluginfixture.h"

#include "addressing/datatypes.h"

#include <algorithm>

namespace {

const QString Value = QStringLiteral("value");
const char LowFirst[] = "low_first";
const char HighFirst[] = "high_first";

// Every type of two or four words, side by side from DM100 to DM129, with
// values whose words all differ, so that a word out of its place shows.
// The words are those of the low-word-first order, from the item's own
// address upwards.
struct TypeRow {
    const char *address;
    int dataType;
    const char *value;
    QList<quint16> lowFirst;
};

const TypeRow typeRows[] = {
    {"DM100", Int32, "-100000", {0x7960, 0xFFFE}},
    {"DM102", UInt32, "2882400018", {0xEF12, 0xABCD}},
    {"DM104", Bcd32, "12345678", {0x5678, 0x1234}},
    {"DM106", Real, "3.14159", {0x0FD0, 0x4049}},
    {"DM108", DoubleWord, "4275878552", {0xBA98, 0xFEDC}},
    {"DM110", Int64, "-81985529216486896", {0x3210, 0x7654, 0xBA98, 0xFEDC}},
    {"DM114", UInt64, "1311768467463790320", {0xDEF0, 0x9ABC, 0x5678, 0x1234}},
    {"DM118", Bcd64, "1234567890123456", {0x3456, 0x9012, 0x5678, 0x1234}},
    {"DM122", LongReal, "3.141592653589793", {0x2D18, 0x5444, 0x21FB, 0x4009}},
    {"DM126", QuadWord, "72623859790382856", {0x0708, 0x0506, 0x0304, 0x0102}},
};

int firstWordOf(const TypeRow &row)
{
    return QString::fromLatin1(row.address).mid(2).toInt();
}

// The words as a device of that order keeps them, from the item's address up.
QList<quint16> inOrder(QList<quint16> words, const char *wordOrder)
{
    if (QLatin1String(wordOrder) == QLatin1String(HighFirst))
        std::reverse(words.begin(), words.end());
    return words;
}

QList<DataItem> typeItems(bool withValues)
{
    QList<DataItem> items;
    for (const TypeRow &row : typeRows)
        items.append(makeItem(row.address, row.dataType, withValues ? QString::fromLatin1(row.value) : QString()));
    return items;
}

class ValueOrders : public PluginFixture
{
protected:
    LogList call(const QList<DataItem> &items, const char *wordOrder, const char *byteOrder, bool write,
                 const QString &blockWords = QStringLiteral("1"))
    {
        LogList list = deviceList(items);
        list.device.properties[QStringLiteral("word_order")] = QLatin1String(wordOrder);
        list.device.properties[QStringLiteral("byte_order")] = QLatin1String(byteOrder);
        list.device.properties[write ? QStringLiteral("write_block_words") : QStringLiteral("read_block_words")] =
            blockWords;
        EXPECT_EQ(write ? plugin->writeData(&list) : plugin->readData(&list), 1);
        EXPECT_TRUE(list.device.lastError.isEmpty()) << list.device.lastError.toStdString();
        return list;
    }

    void putWords(char area, int first, const QList<quint16> &words)
    {
        for (int i = 0; i < words.size(); ++i)
            plc.setWord(area, first + i, words[i]);
    }

    QList<quint16> wordsAt(char area, int first, int count) const
    {
        QList<quint16> words;
        for (int i = 0; i < count; ++i)
            words.append(plc.word(area, first + i));
        return words;
    }

    void clearTypeWords()
    {
        for (int word = 100; word < 130; ++word)
            plc.setWord('D', word, 0);
    }
};

} // namespace

// Each item's words are cut out of a block answer at its own offset before
// they are ordered: a block that took the whole span's words as one value,
// or ordered them before cutting, would hand items their neighbours' words.
TEST_F(ValueOrders, EveryMultiWordTypeReadsInBothOrdersAloneAndInABlock)
{
    for (const char *order : {LowFirst, HighFirst}) {
        SCOPED_TRACE(order);
        for (const TypeRow &row : typeRows)
            putWords('D', firstWordOf(row), inOrder(row.lowFirst, order));
        for (const QString &blockWords : {QStringLiteral("1"), QStringLiteral("30")}) {
            SCOPED_TRACE(blockWords.toStdString());
            const int before = itemCommandCount();
            const LogList list = call(typeItems(false), order, LowFirst, false, blockWords);
            EXPECT_EQ(itemCommandCount() - before, blockWords == "1" ? int(std::size(typeRows)) : 1);
            for (int i = 0; i < list.items.size(); ++i) {
                EXPECT_EQ(list.items[i].values.value(Value), QString::fromLatin1(typeRows[i].value))
                    << typeRows[i].address;
                EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << list.items[i].item.lastError.toStdString();
            }
        }
    }
}

TEST_F(ValueOrders, EveryMultiWordTypeWritesInBothOrdersAloneAndInABlock)
{
    for (const char *order : {LowFirst, HighFirst}) {
        for (const QString &blockWords : {QStringLiteral("1"), QStringLiteral("29")}) {
            SCOPED_TRACE(std::string(order) + " in blocks of " + blockWords.toStdString());
            clearTypeWords();
            // The word after the last item must stay as it is.
            plc.setWord('D', 130, 0xBEEF);
            const LogList list = call(typeItems(true), order, LowFirst, true, blockWords);
            for (int i = 0; i < list.items.size(); ++i) {
                const TypeRow &row = typeRows[i];
                EXPECT_TRUE(list.items[i].item.lastError.isEmpty()) << list.items[i].item.lastError.toStdString();
                EXPECT_EQ(wordsAt('D', firstWordOf(row), row.lowFirst.size()), inOrder(row.lowFirst, order))
                    << row.address;
            }
            EXPECT_EQ(plc.word('D', 130), 0xBEEF);
        }
    }
}

// A text is characters in address order whatever the word order; the byte
// order says which byte of each word holds the first of its two.
TEST_F(ValueOrders, ATextInBothByteOrdersIsWrittenAndReadAloneAndInABlock)
{
    const struct {
        const char *name;
        const char *wordOrder;
        const char *byteOrder;
        QList<quint16> words; // of "ABC", from DM40 up
    } rows[] = {
        {"LowByteFirst", LowFirst, LowFirst, {0x4241, 0x0043}},
        {"HighByteFirst", LowFirst, HighFirst, {0x4142, 0x4300}},
        {"HighWordFirstLeavesATextAlone", HighFirst, LowFirst, {0x4241, 0x0043}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        putWords('D', 40, {0, 0, 0xBEEF});
        call({makeItem("DM40", Ascii, "ABC")}, row.wordOrder, row.byteOrder, true);
        EXPECT_EQ(wordsAt('D', 40, 3), row.words + QList<quint16>{0xBEEF});

        // A read of a text takes one word: its two characters. In a block,
        // the text's word lies between two others.
        plc.setWord('D', 39, 0x5958);
        for (const QString &blockWords : {QStringLiteral("1"), QStringLiteral("30")}) {
            const LogList read = call({makeItem("DM39", Int16), makeItem("DM40", Ascii), makeItem("DM41", Ascii)},
                                      row.wordOrder, row.byteOrder, false, blockWords);
            EXPECT_EQ(read.items[1].values.value(Value), "AB") << blockWords.toStdString();
            EXPECT_EQ(read.items[2].values.value(Value), "C") << blockWords.toStdString();
            EXPECT_EQ(read.items[0].values.value(Value), "22872") << blockWords.toStdString();
        }
    }
}

// The order is the device's: one plugin serving two devices of different
// orders in turn gives each its own reading of the same words.
TEST_F(ValueOrders, DevicesOfDifferentOrdersReadInTurnKeepTheirOwn)
{
    putWords('D', 0, {0x0001, 0x0002});
    putWords('D', 2, {0x4142});
    const QList<DataItem> items = {makeItem("DM0", DoubleWord), makeItem("DM2", Ascii)};
    for (int round = 0; round < 2; ++round) {
        const LogList low = call(items, LowFirst, LowFirst, false);
        const LogList high = call(items, HighFirst, HighFirst, false);
        EXPECT_EQ(low.items[0].values.value(Value), "131073");
        EXPECT_EQ(low.items[1].values.value(Value), "BA");
        EXPECT_EQ(high.items[0].values.value(Value), "65538");
        EXPECT_EQ(high.items[1].values.value(Value), "AB");
    }
    // A text the host does not offer is the default, as an unset one is.
    const LogList other = call(items, "HIGH_FIRST", "", false);
    EXPECT_EQ(other.items[0].values.value(Value), "131073");
}
