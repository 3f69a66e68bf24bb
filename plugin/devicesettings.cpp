#include "plugin/devicesettings.h"

#include "plugin/readplan.h"
#include "plugin/writeplan.h"

#include <limits>

namespace {

using Row = DeviceSettings::Row;
using Choice = DeviceSettings::Choice;
using Type = DeviceSettings::ColumnType;
using Reading = DeviceSettings::Reading;
using Offered = DeviceSettings::Offered;
using Form = DeviceSettings::Form;

// The speeds the host offers; the serial library would run any other
// number at a speed of its own choosing.
constexpr Choice baudRates[] = {{"1200", "1200"},   {"2400", "2400"},   {"4800", "4800"},
                                {"9600", "9600"},   {"19200", "19200"}, {"38400", "38400"},
                                {"57600", "57600"}, {"115200", "115200"}, {"230400", "230400"}};
constexpr Choice parities[] = {{"None", "N"}, {"Even", "E"}, {"Odd", "O"}};
// The words mbpoll takes for them.
constexpr const char *parityWords[] = {"none", "even", "odd"};
constexpr Choice dataBits[] = {{"5", "5"}, {"6", "6"}, {"7", "7"}, {"8", "8"}};
constexpr Choice stopBits[] = {{"1", "1"}, {"2", "2"}};
constexpr Choice switchStates[] = {{"Off", DeviceSettings::SwitchOff}, {"On", DeviceSettings::SwitchOn}};
// In the order of ValueOrder::Order, whose place the reading gives.
constexpr Choice wordOrders[] = {{"Low word first", "low_first"}, {"High word first", "high_first"}};
constexpr Choice byteOrders[] = {{"First character in the low byte", "low_first"},
                                 {"First character in the high byte", "high_first"}};

constexpr std::array<Row, DeviceSettings::Count> table = {{
    // Unset or nonsense, the time-out is still a bounded wait, and the
    // time-out line reports the wait that really happened. The program's
    // default is its own, short enough that a wrong unit or line setting
    // fails within about a second instead of the plugin's ten.
    {DeviceSettings::Timeout, "timeout",
     {Type::Integer, 0, "10000", "Timeout in milliseconds", {}},
     Reading::AtLeast, 1, 3600000,
     {Offered::Wait, Form::Number, nullptr, "timeout", "MS", "How long to wait for each answer, in milliseconds.",
      "500", nullptr}},
    {DeviceSettings::Port, "serial_port",
     {Type::Text, 0, "", "", {}},
     Reading::Text, 0, 0,
     {Offered::Port, Form::Text, "D", "port", "PORT",
      "Serial port, as 'ttyUSB0' or '/dev/ttyUSB0', or a path outside /dev such as '/tmp/ttyV0'; or a device "
      "server's port over raw TCP, as 'socket://10.0.0.5:4001', or over Telnet with RFC 2217, which sets its line "
      "to these settings, as 'rfc2217://10.0.0.5:4001'.", nullptr, nullptr}},
    {DeviceSettings::Baudrate, "baudrate",
     {Type::Integer, 0, "9600", "", baudRates},
     Reading::Number, 0, 0,
     {Offered::LineFormat, Form::Choice, "b", "baud", "B", "Line speed: 1200 to 230400.", nullptr, nullptr}},
    {DeviceSettings::Parity, "parity",
     {Type::Character, 0, "E", "", parities},
     Reading::Text, 0, 0,
     {Offered::LineFormat, Form::Choice, "P", "parity", "N|E|O", "Parity: N or none, E or even, O or odd.", nullptr,
      parityWords}},
    {DeviceSettings::DataBits, "data_bits",
     {Type::Integer, 2, "7", "", dataBits},
     Reading::Number, 5, 8,
     {Offered::LineFormat, Form::Number, "d", "data-bits", "BITS", "Data bits, 5 to 8.", nullptr, nullptr}},
    {DeviceSettings::StopBits, "stop_bits",
     {Type::Integer, 2, "2", "", stopBits},
     Reading::Number, 1, 2,
     {Offered::LineFormat, Form::Number, "s", "stop-bits", "BITS", "Stop bits, 1 or 2.", nullptr, nullptr}},
    // The program plans blocks by default, as few exchanges as the wire
    // allows; the host's default of 1, one command per item, stays what a
    // configured device has always had.
    {DeviceSettings::ReadBlockWords, "read_block_words",
     {Type::Integer, 0, "1", "Words one read command may cover, 1 to 999", {}},
     Reading::Capped, 1, ReadPlan::MostWords,
     {Offered::ReadBlocks, Form::Number, nullptr, "block-words", "N",
      "Read items of one area that lie within N words (1 to 999; above 30 in several answer frames) with one "
      "command, all items in one plugin call (1: the host's default, one command and one call per item).",
      "30", nullptr}},
    {DeviceSettings::WriteBlockWords, "write_block_words",
     {Type::Integer, 0, "1", "Words one write command may cover, 1 to 29", {}},
     Reading::Capped, 1, WritePlan::MostWords,
     {Offered::WriteBlocks, Form::Number, nullptr, "block-words", "N",
      "Write neighbouring word items, and bits of one word, named one after the other with one command of up to N "
      "words (1 to 29), all items in one plugin call (1: the host's default, one command and one call per item).",
      "29", nullptr}},
    {DeviceSettings::Retries, "retries",
     {Type::Integer, 0, "0", "Times a command without a fitting answer is sent again, 0 to 5", {}},
     Reading::Bounded, 0, 5,
     {Offered::FieldLine, Form::Number, nullptr, "retries", "N",
      "Send a command that got no fitting answer again, up to N times (0 to 5).", nullptr, nullptr}},
    {DeviceSettings::SendDelay, "send_delay",
     {Type::Integer, 0, "0", "Silence in milliseconds the line must keep before each command", {}},
     Reading::Bounded, 0, 60000,
     {Offered::FieldLine, Form::Number, nullptr, "send-delay", "MS",
      "Silence the line must keep before each command, in milliseconds.", nullptr, nullptr}},
    {DeviceSettings::DemoteAfter, "demote_after",
     {Type::Integer, 0, "0", "Calls in a row without an answer before a unit is skipped; 0: never", {}},
     Reading::Bounded, 0, 1000000,
     {Offered::FieldLine, Form::Number, nullptr, "demote-after", "N",
      "Skip a unit after N calls in a row without an answer (0: never).", nullptr, nullptr}},
    {DeviceSettings::DemoteFor, "demote_for",
     {Type::Integer, 0, "30000", "Milliseconds a unit that does not answer is skipped", {}},
     Reading::Bounded, 0, 86400000,
     {Offered::FieldLine, Form::Number, nullptr, "demote-for", "MS",
      "How long a unit that does not answer is skipped, in milliseconds.", nullptr, nullptr}},
    {DeviceSettings::Rs485, "rs485",
     {Type::Integer, 0, DeviceSettings::SwitchOff, "1: the port in the kernel's RS-485 mode, RTS on while sending",
      switchStates},
     Reading::Switch, 0, 1,
     {Offered::PortMode, Form::Flag, "F", "rs485", nullptr,
      "Put the port in the kernel's RS-485 mode, RTS on while sending.", nullptr, nullptr}},
    {DeviceSettings::RtsBeforeSend, "rts_before_send",
     {Type::Integer, 0, "0", "RTS delay in milliseconds before a frame, in RS-485 mode", {}},
     Reading::Bounded, 0, 1000,
     {Offered::FieldLine, Form::Number, nullptr, "rts-before", "MS",
      "In RS-485 mode, RTS delay before a frame, in milliseconds.", nullptr, nullptr}},
    {DeviceSettings::RtsAfterSend, "rts_after_send",
     {Type::Integer, 0, "0", "RTS delay in milliseconds after a frame, in RS-485 mode", {}},
     Reading::Bounded, 0, 1000,
     {Offered::FieldLine, Form::Number, nullptr, "rts-after", "MS",
      "In RS-485 mode, RTS delay after a frame, in milliseconds.", nullptr, nullptr}},
    // The defaults are the orders the driver has always used.
    {DeviceSettings::WordOrder, "word_order",
     {Type::Text, 0, "low_first", "Which word of a value of two or four words lies at the lower address", wordOrders},
     Reading::Choice, 0, 1,
     {Offered::Values, Form::Choice, nullptr, "word-order", "low_first|high_first",
      "Which word of a value of two or four words (int32, real, dword, int64, lreal, qword and the rest) lies at "
      "the lower address: low_first (the low word) or high_first (the high word).", nullptr, nullptr}},
    {DeviceSettings::ByteOrder, "byte_order",
     {Type::Text, 0, "low_first", "Which byte of a word holds the first of an ascii text's two characters",
      byteOrders},
     Reading::Choice, 0, 1,
     {Offered::Values, Form::Choice, nullptr, "byte-order", "low_first|high_first",
      "Which byte of a word holds the first of an ascii text's two characters: low_first (the low byte) or "
      "high_first (the high byte, as most programming tools store text).", nullptr, nullptr}},
}};

// Each row stands at its setting's place, so that a row is found by its id.
constexpr bool inIdOrder()
{
    for (int i = 0; i < DeviceSettings::Count; ++i) {
        if (table[i].id != i)
            return false;
    }
    return true;
}
static_assert(inIdOrder(), "the rows of the settings must be in the order of their ids");

const int IntMax = std::numeric_limits<int>::max();

// The value of a text of plain digits, leading zeros and all, or limit + 1
// for any larger one, however long; -1 for any other text, an empty one
// included.
qint64 plainDigits(const QString &text, qint64 limit)
{
    if (text.isEmpty())
        return -1;
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = qMin(value * 10 + (c.unicode() - '0'), limit + 1);
    }
    return value;
}

int choiceOf(const Row &row, const QString &text)
{
    for (int i = 0; i < row.column.choices.count; ++i) {
        if (text == QLatin1String(row.column.choices.first[i].value))
            return i;
    }
    return -1;
}

int defaultOf(const Row &row)
{
    if (row.reading == Reading::Choice)
        return choiceOf(row, QString::fromLatin1(row.column.defaultValue));
    return QString::fromLatin1(row.column.defaultValue).toInt();
}

} // namespace

const DeviceSettings::Row &DeviceSettings::row(Id id)
{
    return table[id];
}

const std::array<DeviceSettings::Row, DeviceSettings::Count> &DeviceSettings::rows()
{
    return table;
}

QString DeviceSettings::key(Id id)
{
    // Made once: the plugin looks its settings up on every call.
    static const std::array<QString, Count> keys = [] {
        std::array<QString, Count> texts;
        for (const Row &row : table)
            texts[row.id] = QString::fromLatin1(row.key);
        return texts;
    }();
    return keys[id];
}

QString DeviceSettings::programDefault(const Row &row)
{
    return QLatin1String(row.option.programDefault ? row.option.programDefault : row.column.defaultValue);
}

int DeviceSettings::number(Id id, const QString &text)
{
    const Row &setting = table[id];
    switch (setting.reading) {
    case Reading::Text:
        return 0;
    case Reading::Number:
        return text.toInt();
    case Reading::AtLeast: {
        const int value = text.toInt();
        return value < setting.lowest ? defaultOf(setting) : value;
    }
    case Reading::Bounded: {
        const qint64 value = plainDigits(text, IntMax);
        if (value < 0 || value > IntMax)
            return defaultOf(setting);
        return int(qBound<qint64>(setting.lowest, value, setting.highest));
    }
    case Reading::Capped: {
        const qint64 value = plainDigits(text, setting.highest);
        return value < 0 ? defaultOf(setting) : int(qBound<qint64>(setting.lowest, value, setting.highest));
    }
    case Reading::Switch:
        return text == QLatin1String(SwitchOn) ? 1 : 0;
    case Reading::Choice: {
        const int choice = choiceOf(setting, text);
        return choice < 0 ? defaultOf(setting) : choice;
    }
    }
    return defaultOf(setting);
}

int DeviceSettings::number(QMap<QString, QString> &properties, Id id)
{
    return number(id, properties[key(id)]);
}

HostlinkLine::Settings DeviceSettings::lineSettings(QMap<QString, QString> &properties, int unit)
{
    const auto setting = [&properties](Id id) { return number(properties, id); };
    HostlinkLine::Settings settings;
    settings.unit = unit;
    settings.timeoutMs = setting(Timeout);
    settings.retries = setting(Retries);
    settings.sendDelayMs = setting(SendDelay);
    settings.demoteAfter = setting(DemoteAfter);
    settings.demoteForMs = setting(DemoteFor);
    return settings;
}

ValueOrder DeviceSettings::valueOrder(const QMap<QString, QString> &properties)
{
    const auto order = [&properties](Id id) {
        return number(id, properties.value(key(id))) == 1 ? ValueOrder::Order::HighFirst : ValueOrder::Order::LowFirst;
    };
    return ValueOrder(order(WordOrder), order(ByteOrder));
}

// The port text as the host's locale spells a path; a parity of no letter is
// none the line knows, which the serial port falls back from.
Transport::Settings DeviceSettings::transportSettings(QMap<QString, QString> &properties)
{
    const auto setting = [&properties](Id id) { return number(properties, id); };
    Transport::Settings line;
    line.port = QString::fromUtf8(properties[key(Port)].toLocal8Bit());
    line.baudrate = setting(Baudrate);
    const QString parityText = properties[key(Parity)];
    line.parity = parityText.isEmpty() ? '\0' : parityText.at(0).toLatin1();
    line.dataBits = quint8(setting(DataBits));
    line.stopBits = quint8(setting(StopBits));
    line.timeoutMs = setting(Timeout);
    line.rs485 = setting(Rs485) == 1;
    line.rtsBeforeMs = setting(RtsBeforeSend);
    line.rtsAfterMs = setting(RtsAfterSend);
    return line;
}
