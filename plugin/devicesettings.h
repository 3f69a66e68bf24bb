#ifndef DEVICESETTINGS_H
#define DEVICESETTINGS_H

#include "addressing/valueorder.h"
#include "plugin/hostlinkline.h"
#include "serial/transport.h"

#include <QMap>
#include <QString>

#include <array>

// Every setting of a device, one row each: the column the host shows for
// it, how the driver reads what the host hands back, and the option of the
// hostlink program that sets it. The plugin's schema, its reading of a
// device's properties, and the program's options and the records it hands
// the plugin are all made from these rows, so that a setting is added by
// adding its row and the code that uses it.
class DeviceSettings
{
public:
    // In the order of the schema's columns.
    enum Id {
        Timeout,
        Port,
        Baudrate,
        Parity,
        DataBits,
        StopBits,
        ReadBlockWords,
        WriteBlockWords,
        Retries,
        SendDelay,
        DemoteAfter,
        DemoteFor,
        Rs485,
        RtsBeforeSend,
        RtsAfterSend,
        WordOrder,
        ByteOrder,
        Count
    };

    // The host's column types the settings use.
    enum class ColumnType { Integer, Text, Character };

    // A choice the host offers: it shows the label, the property gets the value.
    struct Choice {
        const char *label;
        const char *value;
    };
    struct Choices {
        constexpr Choices() = default;
        template <int N>
        constexpr Choices(const Choice (&list)[N]) : first(list), count(N)
        {
        }
        const Choice *begin() const { return first; }
        const Choice *end() const { return first + count; }
        bool isEmpty() const { return count == 0; }

        const Choice *first = nullptr;
        int count = 0;
    };

    // The schema's column, as the host shows it.
    struct Column {
        ColumnType type;
        int width; // the column's number, as the host takes it; 0 for most
        const char *defaultValue;
        const char *description;
        Choices choices;
    };

    // How the driver makes a number of the property's text; the bounds are
    // the row's.
    enum class Reading {
        Text,     // used as it stands (no number)
        Number,   // as QString::toInt reads it, unchecked: the port set-up takes what it gets
        AtLeast,  // as QString::toInt reads it; below the lowest the default, and no highest
        Bounded,  // plain digits, held within the bounds; any other text, a number past an int's
                  // range included, the default, so that a typing error leaves the setting as it was
        Capped,   // plain digits of any length, held within the bounds; any other text the default
        Switch,   // SwitchOn is on (1), any other text off (0)
        Choice,   // the place of the column's choice of that value; any other text the default's place
    };

    // Where the hostlink program offers the option, which tells for which
    // commands: the line's options for every command on a line, the field
    // line's for read, write, watch and info, the blocks' for the commands
    // of their direction.
    enum class Offered {
        No,          // the program has no option for it
        Port,        // first of the line's options
        LineFormat,  // the line's speed and character, after --unit
        Wait,        // how long to wait, after the line's format
        PortMode,    // how the port drives the line, after --trace
        FieldLine,   // after --json
        ReadBlocks,  // read and watch
        WriteBlocks, // write
        Values,      // how values lie in the words: read, write and watch, after the field line's
    };
    // How the program checks the option's value.
    enum class Form {
        Text,   // taken as given
        Number, // a whole decimal number within the row's bounds
        Choice, // the value of one of the column's choices, or its word, in any case
        Flag,   // no value: given, the setting is SwitchOn
    };
    struct Option {
        Offered offered;
        Form form;
        const char *shortName; // nullptr: none
        const char *longName;
        const char *valueName; // in the help; nullptr for a flag
        const char *help;
        const char *programDefault; // nullptr: the column's default
        // For a Choice: the words the program takes too, one for each of the
        // column's choices, in their order; nullptr: the values alone.
        const char *const *words;
    };

    struct Row {
        Id id;
        const char *key; // the property's name in the host's records
        Column column;
        Reading reading;
        // The setting's range: the program checks a Number option against
        // it, the driver holds a Bounded or Capped reading within it and an
        // AtLeast reading above its lowest.
        int lowest;
        int highest;
        Option option;
    };

    // What a property of a Switch row holds when it is on, and when off.
    static constexpr char SwitchOn[] = "1";
    static constexpr char SwitchOff[] = "0";

    static const Row &row(Id id);
    static const std::array<Row, Count> &rows();
    static QString key(Id id);
    // The text the hostlink program starts the setting at: the option's own
    // default, else the column's.
    static QString programDefault(const Row &row);

    // A device's property of the setting as the driver takes it: the row's
    // reading of text, its default for a text it does not take.
    static int number(Id id, const QString &text);
    // The same, of a device's properties, read through operator[]: a
    // property that is missing is added as an empty text, as a host's record
    // has always come back from a call.
    static int number(QMap<QString, QString> &properties, Id id);
    // The line unit's settings of a device's properties, for unit. Each
    // property is read through operator[], which adds one that is missing
    // as an empty text, as a host's record has always come back from a call.
    static HostlinkLine::Settings lineSettings(QMap<QString, QString> &properties, int unit);
    // The order of the words and bytes of values of a device's properties.
    // Read with value(), so that the record gets no property it lacked.
    static ValueOrder valueOrder(const QMap<QString, QString> &properties);
    // The line a device's properties name, as the transport opens it; read
    // as lineSettings reads them.
    static Transport::Settings transportSettings(QMap<QString, QString> &properties);
};

#endif // DEVICESETTINGS_H
