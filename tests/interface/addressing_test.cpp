// UserDefinedFieldsHandler, its two records and DataFormater as documented:
// the area lists and addArea, the address parse and check, the value
// classes and check, and the rendering of data words.

#include "addressing/dataformater.h"
#include "addressing/datatypes.h"
#include "addressing/userdefinedfieldshandler.h"
#include "systemerror/systemerror.h"

#include "interfacetest.h"

#include <QList>

#include <gtest/gtest.h>

namespace {

using Handler = UserDefinedFieldsHandler;

EXPECT_MEMBER(Handler::dataValue, Handler, value);
static_assert(std::is_convertible<decltype(an<Handler>().areaNames) &, QList<QString> &>::value,
              "areaNames is a list of QString");
static_assert(std::is_convertible<decltype(an<Handler>().areaDesignators) &, QList<QString> &>::value,
              "areaDesignators is a list of QString");
EXPECT_MEMBER(Handler::memoryAddress, Handler, address);
static_assert(std::is_default_constructible<Handler>::value, "UserDefinedFieldsHandler()");
EXPECT_TYPE(int, an<Handler>().addArea(an<QString>(), an<QString>()));
EXPECT_TYPE(int, an<Handler>().checkAddressFormat(an<QString *>()));
EXPECT_TYPE(int, an<Handler>().checkDataType(an<QString>(), an<int>()));
EXPECT_TYPE(int, an<Handler>().validateAddressAndData(an<QString *>(), an<QString>(), an<int>(), an<int>()));

EXPECT_MEMBER(qint32, Handler::memoryAddress, wordNo);
EXPECT_MEMBER(QString, Handler::memoryAddress, area);
EXPECT_MEMBER(QString, Handler::memoryAddress, addressPart);
EXPECT_MEMBER(qint32, Handler::memoryAddress, bitNo);
EXPECT_TYPE(void, an<Handler::memoryAddress>().init(an<QString *>()));

EXPECT_MEMBER(QString, Handler::dataValue, text);
EXPECT_MEMBER(bool, Handler::dataValue, isBoolean);
EXPECT_MEMBER(bool, Handler::dataValue, isUnsigned);
EXPECT_MEMBER(bool, Handler::dataValue, isSigned);
EXPECT_MEMBER(bool, Handler::dataValue, isReal);
EXPECT_MEMBER(bool, Handler::dataValue, isHex);
EXPECT_MEMBER(bool, Handler::dataValue, isText);
EXPECT_TYPE(void, an<Handler::dataValue>().init(an<QString>()));

static_assert(std::is_default_constructible<DataFormater>::value, "DataFormater()");
EXPECT_TYPE(void, an<DataFormater>().format(an<QByteArray *>(), an<int>()));
EXPECT_TYPE(void, an<DataFormater>().formatBit(an<QByteArray *>(), an<int>()));
EXPECT_TYPE(QString, an<DataFormater>().dataTypesToString(an<DataTypes>()));

TEST(UserDefinedFieldsHandlerMembers, LieInTheirOrder)
{
    const Handler handler;
    EXPECT_TRUE(inOrder(handler.value, handler.areaNames, handler.areaDesignators, handler.address));
}

TEST(AreaLists, HoldTheRegisteredNamesWithTheirDesignators)
{
    const Handler handler;
    const QStringList names = {"R", "H",  "A",  "L",  "T",  "D",  "X",  "S",  "#",  "$",  "%",
                               "IR", "CI", "HR", "AR", "LR", "TC", "DM", "FX", "SR", "CIO", "E"};
    EXPECT_EQ(handler.areaNames, names);
    ASSERT_EQ(handler.areaDesignators.size(), names.size());
    // CI and CIO (null here) are left to the area table's own tests: the
    // driver reads them as the IR/SR area, with its designator. E is EM,
    // whose addresses name a bank (E2_100).
    const char *const designators[] = {"R", "H", "A", "L", "T", "D", "X", "R", "#",     "$", "%",
                                       "R", nullptr, "H", "A", "L", "T", "D", "X", "R", nullptr, "E"};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        if (designators[i]) {
            EXPECT_EQ(handler.areaDesignators.at(i), QString::fromLatin1(designators[i]));
        }
    }
}

TEST(AddArea, AppendsTheAreaOrSaysWhyNot)
{
    Handler handler;
    const QStringList names = handler.areaNames;
    const QStringList designators = handler.areaDesignators;
    EXPECT_EQ(handler.addArea(QStringLiteral("ABCD"), QStringLiteral("Q")), AreaNameTooLong);
    EXPECT_EQ(handler.addArea(QStringLiteral("ABCD"), QStringLiteral("QQ")), AreaNameTooLong);
    EXPECT_EQ(handler.addArea(QStringLiteral("Q"), QString()), AreaDesignatorTooLong);
    EXPECT_EQ(handler.addArea(QStringLiteral("Q"), QStringLiteral("QQ")), AreaDesignatorTooLong);
    EXPECT_EQ(handler.addArea(QStringLiteral("DM"), QStringLiteral("Q")), AreaAlreadyStored);
    EXPECT_EQ(handler.areaNames, names);
    EXPECT_EQ(handler.areaDesignators, designators);

    EXPECT_EQ(handler.addArea(QStringLiteral("em"), QStringLiteral("e")), Ok);
    EXPECT_EQ(handler.areaNames, names + QStringList{"EM"});
    EXPECT_EQ(handler.areaDesignators, designators + QStringList{"E"});
}

TEST(MemoryAddress, StartsEmptyAndParsesWithoutChangingTheText)
{
    Handler::memoryAddress record;
    EXPECT_EQ(record.wordNo, -1);
    EXPECT_EQ(record.bitNo, 0);
    EXPECT_TRUE(record.area.isEmpty());
    EXPECT_TRUE(record.addressPart.isEmpty());

    QString text = QStringLiteral("hr5.3");
    record.init(&text);
    EXPECT_EQ(text, QStringLiteral("hr5.3"));
    EXPECT_EQ(record.addressPart, QStringLiteral("hr5"));
    EXPECT_EQ(record.area, QStringLiteral("HR"));
    EXPECT_EQ(record.wordNo, 5);
    EXPECT_EQ(record.bitNo, 3);
}

struct AddressRow {
    const char *text;
    int result;
    const char *after; // the caller's text afterwards
    int wordNo;
    int bitNo;
};

const AddressRow addressRows[] = {
    {"DM100", 1, "D0100", 100, 0},   {"dm100.0", 1, "D0100", 100, 0},     {"hr5.3", 1, "H0005", 5, 3},
    {"SR253", 1, "R0253", 253, 0},   {"DM100.16", 2, "D0100", 100, 16},   {"D0100", 1, "D0100", 100, 0},
    {"DM9999", 1, "D9999", 9999, 0}, {"DM10000", 0, "DM10000", 10000, 0}, {"XY12", 0, "XY12", 12, 0},
    {"I0010", 0, "I0010", 10, 0},    {"Dm100", 1, "D0100", 100, 0},       {"DM100.15", 1, "D0100", 100, 15},
};

TEST(CheckAddressFormat, RewritesAValidTextToItsCanonicalForm)
{
    Handler handler;
    for (const AddressRow &row : addressRows) {
        SCOPED_TRACE(row.text);
        QString text = QString::fromLatin1(row.text);
        EXPECT_EQ(handler.checkAddressFormat(&text), row.result);
        EXPECT_EQ(text, QString::fromLatin1(row.after));
        EXPECT_EQ(handler.address.wordNo, row.wordNo);
        EXPECT_EQ(handler.address.bitNo, row.bitNo);
    }
}

TEST(DataValue, ClassifiesATextByEachPattern)
{
    Handler::dataValue value;
    EXPECT_TRUE(value.text.isEmpty());
    EXPECT_FALSE(value.isBoolean || value.isUnsigned || value.isSigned || value.isReal || value.isHex ||
                 value.isText);

    value.init(QStringLiteral("101"));
    EXPECT_EQ(value.text, QStringLiteral("101"));
    EXPECT_FALSE(value.isBoolean);
    EXPECT_TRUE(value.isUnsigned && value.isSigned && value.isReal && value.isHex && value.isText);
}

struct ValueRow {
    int dataType;
    const char *value;
    int fits;
};

const ValueRow valueRows[] = {
    {Int16, "+5", 1},  {Int16, "-32768", 1}, {Int16, "5.0", 0},  {Int16, "", 0},     {UInt16, "-1", 0},
    {Bcd16, "+5", 0},  {UInt16, "70000", 1}, {Real, ".5", 1},    {Real, "1.", 0},    {Word, "FF", 1},
    {Word, "ff", 1},   {Word, "0xFF", 0},    {Bool, "1", 1},     {Bool, "2", 0},     {Bool, "01", 0},
    {Bool, "true", 0}, {15, "5", 0},         {16, "5", 0},       {Ascii, "AB", 1},   {NotRead, "x", 1},
};

TEST(CheckDataType, AsksTheFlagTheTypeNeeds)
{
    Handler handler;
    for (const ValueRow &row : valueRows) {
        SCOPED_TRACE(std::to_string(row.dataType) + " " + row.value);
        EXPECT_EQ(handler.checkDataType(QString::fromLatin1(row.value), row.dataType), row.fits);
        EXPECT_EQ(handler.value.text, QString::fromLatin1(row.value));
    }
}

TEST(ValidateAddressAndData, JudgesTheValueFirstAndRewritesAValidAddress)
{
    Handler handler;
    QString address = QStringLiteral("XY12");
    EXPECT_EQ(handler.validateAddressAndData(&address, QStringLiteral("7"), Int16, 1), AddressInvalid);
    EXPECT_EQ(handler.validateAddressAndData(&address, QStringLiteral("x"), Int16, 1), DataInvalid);
    EXPECT_EQ(address, QStringLiteral("XY12"));

    address = QStringLiteral("dm100");
    EXPECT_EQ(handler.validateAddressAndData(&address, QStringLiteral("x"), Int16, 1), DataInvalid);
    EXPECT_EQ(address, QStringLiteral("D0100"));

    // A read: the empty value text fails every check, as a read expects.
    address = QStringLiteral("DM100");
    EXPECT_EQ(handler.validateAddressAndData(&address, QString(), Int16, 0), Ok);
    EXPECT_EQ(address, QStringLiteral("D0100"));
}

struct FormatRow {
    int dataType;
    const char *data;
    const char *text;
};

const FormatRow formatRows[] = {
    {Int16, "FFFF", "-1"},
    {Int16, "8000", "-32768"},
    {Int16, "7FFF", "32767"},
    {Int32, "FFFFFFFE", "-2"},
    {UInt16, "8000", "32768"},
    {UInt16, "00FF", "255"},
    {Word, "8000", "32768"},
    {UInt32, "0001E240", "123456"},
    {DoubleWord, "0001E240", "123456"},
    {Real, "3F800000", "1"},
    {Real, "42F6E979", "123.456"},
    {Real, "3DCCCCCD", "0.1"},
    {LongReal, "C08F400000000000", "-1000"},
    {Bcd16, "0123", "0123"},
    {Bcd32, "00001234", "00001234"},
    {Ascii, "4142", "BA"},
    {Ascii, "0041", "A"},
    {Ascii, "4100", ""},
    {String16, "0005", "0000000000000101"},
    {String16, "FFFF", "1111111111111111"},
    {15, "1234", "1234"},
    {NotRead, "1234", "1234"},
};

TEST(Format, ReplacesTheDataByTheValueText)
{
    const DataFormater formatter;
    for (const FormatRow &row : formatRows) {
        SCOPED_TRACE(std::to_string(row.dataType) + " " + row.data);
        QByteArray data(row.data);
        formatter.format(&data, row.dataType);
        EXPECT_EQ(data, QByteArray(row.text));
    }
}

TEST(FormatBit, GivesTheStateOfOneBit)
{
    const DataFormater formatter;
    struct {
        const char *data;
        int bitNo;
        const char *text;
    } const rows[] = {{"0008", 3, "1"}, {"0008", 2, "0"}, {"8000", 15, "1"}, {"FFFF", 16, "0"}};
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.data) + " " + std::to_string(row.bitNo));
        QByteArray data(row.data);
        formatter.formatBit(&data, row.bitNo);
        EXPECT_EQ(data, QByteArray(row.text));
    }
}

TEST(DataTypesToString, NamesEveryCode)
{
    const DataFormater formatter;
    EXPECT_EQ(formatter.dataTypesToString(Bool), QStringLiteral("Bit"));
    EXPECT_EQ(formatter.dataTypesToString(Word), QStringLiteral("Hexadecimal 16 bits - word"));
    EXPECT_EQ(formatter.dataTypesToString(Ascii), QStringLiteral("Ascii "));
    EXPECT_EQ(formatter.dataTypesToString(String16), QStringLiteral("16 bit string representation"));
    for (const int code : {15, 16, 19, 20}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(formatter.dataTypesToString(static_cast<DataTypes>(code)), QStringLiteral("Unknown Data Type"));
    }
}

TEST(DataTypes, CodesHaveTheirDocumentedValues)
{
    const DataTypes codes[] = {Bool, Int16,    Int32, Int64,      UInt16,   UInt32, UInt64,   Bcd16,  Bcd32,
                               Bcd64, Real,    LongReal, Word,    DoubleWord, QuadWord, Ascii, String16, NotRead};
    const int values[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 17, 18, 19};
    for (int i = 0; i < int(sizeof values / sizeof values[0]); ++i)
        EXPECT_EQ(int(codes[i]), values[i]);
}

} // namespace
