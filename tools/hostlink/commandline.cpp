#include "tools/hostlink/commandline.h"

#include "addressing/stateitems.h"
#include "addressing/userdefinedfieldshandler.h"
#include "tools/hostlink/itemsfile.h"
#include "tools/hostlink/modechange.h"
#include "tools/hostlink/typenames.h"

#include <QCommandLineParser>

namespace {

struct CommandRow {
    CommandLine::Command command;
    const char *word;
    const char *syntax;
    const char *summary;
};

const CommandRow commandRows[] = {
    {CommandLine::Read, "read", "[options] ITEM...",
     "Reads each ITEM (ADDRESS:TYPE, e.g. DM100:int16 or HR5.3:bool; ADDRESS:TYPE*N for N items one after "
     "the other, e.g. DM0:int16*100 for DM0 to DM99) and prints its value or error."},
    {CommandLine::Write, "write", "[options] ITEM=VALUE...",
     "Writes each value (e.g. DM100:int16=-42 or HR5.3:bool=1; an integer but a BCD one also as 0x and hex "
     "digits, e.g. DM0:word=0x1F) and prints it or its error."},
    {CommandLine::Watch, "watch", "[options] [--interval MS] [--count N] [--every|--csv] ITEM...",
     "Reads the items again and again and prints a time-stamped line whenever a value or an error "
     "changes (--every: each round; --csv: a CSV row each round), until interrupted or N rounds are done, "
     "then a summary on standard error."},
    {CommandLine::Scan, "scan", "[options] [--units FIRST-LAST] [--line]",
     "Asks each unit number (default 0 to 31) for DM0 at a short time-out and prints each unit that "
     "answers; with --line also at the common line settings, until one of them gets an answer."},
    {CommandLine::Info, "info", "[options]",
     "Asks the unit what it is and prints its model, its operating mode (PROGRAM, MONITOR or RUN) and its "
     "message, if it has one."},
    {CommandLine::Mode, "mode", "[options] [--yes] [program|monitor|run]",
     "Prints the PLC's operating mode; given a mode, changes it to that one (SC) and prints the mode before and "
     "after, read back. Changing the mode starts or stops the machine the PLC runs: the change is made only with "
     "--yes or after 'yes' typed at the terminal, and nothing is sent otherwise."},
    {CommandLine::Ports, "ports", "[--json]",
     "Lists the serial ports of this machine (ttyS with a known UART, ttyUSB, ttyACM), each with its names in "
     "/dev/serial/by-id and the processes that have it open."},
    {CommandLine::Simulate, "simulate", "[--unit N] [--baud B] [--pace-answers-only] [--answer-baud B] [--listen PORT]",
     "Serves a simulated PLC on a pseudo-terminal, or with --listen on a TCP port, prints its device path "
     "(socket://127.0.0.1:PORT over TCP) and runs until interrupted."},
    {CommandLine::Demo, "demo", "[options]",
     "Starts a simulated PLC in this process, writes a few values of several types to it through the "
     "plugin, reads them back and prints them."},
};

const int maxUnit = 99; // Host Link unit numbers are two digits

const CommandRow *findCommand(const QString &word)
{
    for (const CommandRow &row : commandRows) {
        if (word == QLatin1String(row.word))
            return &row;
    }
    return nullptr;
}

QString typesLine()
{
    return QStringLiteral("Types: ") + TypeNames::names().join(QStringLiteral(", ")) +
           QStringLiteral(" (in any case), or a data-type code.\n") + QStringLiteral("State items: ") +
           StateItems::names().join(QStringLiteral(", ")) +
           QStringLiteral(" (in any case), addresses of the PLC's state and the line's counts, read only; as "
                          "ascii their text, as another type their number where they have one.\n");
}

// The area names of the driver's table as a user types them before the
// word; an area of banks (EM) with the bank it needs.
QString areasLine()
{
    const UserDefinedFieldsHandler table;
    QStringList names;
    QString banks;
    for (int i = 0; i < table.areaNames.size(); ++i) {
        const int highest = table.areaHighestBanks.value(i, UserDefinedFieldsHandler::noBank);
        if (highest == UserDefinedFieldsHandler::noBank) {
            names.append(table.areaNames.at(i));
            continue;
        }
        const QString &name = table.areaNames.at(i);
        names.append(name + QStringLiteral("<bank>_"));
        banks = QStringLiteral("; an EM bank is 0 to %1 hex: %2_100, %3_100.5")
                    .arg(QString::number(highest, 16).toUpper(), name + QLatin1Char('2'), name + QLatin1Char('C'));
    }
    return QStringLiteral("Areas: ") + names.join(QStringLiteral(", ")) +
           QStringLiteral(" (in any case), then the word, 0 to 9999, and optionally .BIT") + banks +
           QStringLiteral(".\n");
}

QString programUsage()
{
    QString text = QStringLiteral("Usage: hostlink COMMAND [options] ...\n"
                                  "Reads and writes PLC values over a Host Link serial line through the "
                                  "OmronHostlink driver plugin.\n\nCommands:\n");
    for (const CommandRow &row : commandRows)
        text += QStringLiteral("  %1 %2\n      %3\n").arg(QLatin1String(row.word), QLatin1String(row.syntax),
                                                        QLatin1String(row.summary));
    return text + QStringLiteral("\n") + areasLine() + typesLine() +
           QStringLiteral("Run 'hostlink COMMAND --help' for the options of a command, 'hostlink --help-all' for "
                          "those of all commands, 'hostlink --version' (or -V) for the program's version.\n");
}

QString commandUsage(const CommandRow &row, const QCommandLineParser &parser)
{
    const QString help = parser.helpText();
    const int options = help.indexOf(QLatin1String("Options:"));
    QString text = QStringLiteral("Usage: hostlink %1 %2\n%3\n\n")
                       .arg(QLatin1String(row.word), QLatin1String(row.syntax), QLatin1String(row.summary));
    text += options < 0 ? QString() : help.mid(options);
    if (row.command != CommandLine::Simulate && row.command != CommandLine::Ports)
        text += QStringLiteral("\n") + areasLine() + typesLine();
    return text;
}

// name is the long name; "a,unit" also gives the short one.
QStringList namesOf(const char *name)
{
    return QString::fromLatin1(name).split(QLatin1Char(','));
}

// A value's default is told in its help.
void addOption(QCommandLineParser &parser, const QStringList &names, const QString &description,
               const char *valueName, const QString &defaultValue)
{
    if (!valueName) {
        parser.addOption(QCommandLineOption(names, description));
        return;
    }
    QString text = description;
    if (!defaultValue.isEmpty())
        text += QStringLiteral(" Default: %1.").arg(defaultValue);
    parser.addOption(QCommandLineOption(names, text, QLatin1String(valueName), defaultValue));
}

void add(QCommandLineParser &parser, const char *name, const char *description, const char *valueName = nullptr,
         const QString &defaultValue = QString())
{
    addOption(parser, namesOf(name), QLatin1String(description), valueName, defaultValue);
}

using Offered = DeviceSettings::Offered;

QStringList settingNames(const DeviceSettings::Option &option)
{
    QStringList names;
    if (option.shortName)
        names.append(QLatin1String(option.shortName));
    names.append(QLatin1String(option.longName));
    return names;
}

// The options of the device settings the program offers at section, in the
// order of the settings.
void addSettings(QCommandLineParser &parser, Offered section)
{
    if (section == Offered::No)
        return;
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        const DeviceSettings::Option &option = row.option;
        if (option.offered != section)
            continue;
        const bool flag = option.form == DeviceSettings::Form::Flag;
        addOption(parser, settingNames(option), QLatin1String(option.help), option.valueName,
                  flag ? QString() : LineSettings::defaultOf(row));
    }
}

// The commands that serve items on a line, and info and mode, which ask the
// unit through the same line unit.
bool servesItems(CommandLine::Command command)
{
    return command == CommandLine::Read || command == CommandLine::Write || command == CommandLine::Watch ||
           command == CommandLine::Info || command == CommandLine::Mode;
}

// The commands whose items are named, on the command line or in a file.
bool takesItems(CommandLine::Command command)
{
    return command == CommandLine::Read || command == CommandLine::Write || command == CommandLine::Watch;
}

// The block setting of the command's direction; No for a command without.
Offered blocksOf(CommandLine::Command command)
{
    if (command == CommandLine::Read || command == CommandLine::Watch)
        return Offered::ReadBlocks;
    return command == CommandLine::Write ? Offered::WriteBlocks : Offered::No;
}

void addHelpOption(QCommandLineParser &parser)
{
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help.")));
}

void addSimulatorOptions(QCommandLineParser &parser)
{
    add(parser, "a,unit", "Host Link unit number the PLC answers to, 0 to 99.", "N", QStringLiteral("0"));
    add(parser, "b,baud", "Pace the commands and the answers at B baud, as a real line does (0: unpaced).", "B",
        QStringLiteral("0"));
    add(parser, "pace-answers-only", "Pace only the answers at the --baud rate and take each command the "
                                     "moment it is in.");
    add(parser, "answer-baud", "Answer only a client that set the line to B baud (0: at any speed).", "B",
        QStringLiteral("0"));
    add(parser, "listen", "Serve on TCP at 127.0.0.1:PORT instead of a pseudo-terminal (0: any free port), as a "
                          "serial device server's raw TCP port with the line behind it. One client at a time: one "
                          "that connects while another is connected is closed at once, as a device server refuses "
                          "a port in use; once the client leaves, the next is taken. --baud and "
                          "--pace-answers-only pace the line behind the port; --answer-baud has no meaning there.",
        "PORT");
}

// The port or the simulated PLC, the unit, and how the line is run.
void addLineOptions(QCommandLineParser &parser)
{
    const LineSettings defaults;
    addSettings(parser, Offered::Port);
    add(parser, "simulate", "Use a simulated PLC started in this process instead of a port.");
    add(parser, "a,unit", "Host Link unit number of the PLC, 0 to 99.", "N", QString::number(defaults.unit));
    addSettings(parser, Offered::LineFormat);
    addSettings(parser, Offered::Wait);
    add(parser, "v,trace", "Show the frames on the line in both directions, and what the driver dropped "
                           "unread, with time stamps, on standard error.");
    addSettings(parser, Offered::PortMode);
}

void addWatchOptions(QCommandLineParser &parser)
{
    add(parser, "l,interval", "Pause between two rounds, in milliseconds.", "MS", QStringLiteral("1000"));
    add(parser, "count", "Stop after N rounds (0: run until interrupted).", "N", QStringLiteral("0"));
    add(parser, "every", "Print every round, not only the changes.");
    add(parser, "csv", "Print a CSV header line, then one row per round: time, one column per item, device.");
}

void addScanOptions(QCommandLineParser &parser)
{
    add(parser, "units", "The unit numbers to try, as FIRST-LAST or N.", "FIRST-LAST", QStringLiteral("0-31"));
    add(parser, "line", "Also try the other common line settings: every speed at 7E2, 7E1, 8N1 and 8E1.");
}

// What the program shows of the plugin, and which plugin it loads.
void addPluginOptions(QCommandLineParser &parser)
{
    add(parser, "verbose", "Show the plugin's log lines on standard error, each after the local time it was "
                           "written at.");
    add(parser, "plugin", "The plugin file to load. Default: libOmronHostlink.so in ../lib/ from the "
                          "program's folder, else in ../lib/omronhostlink/.",
        "PATH");
}

void addOptions(QCommandLineParser &parser, CommandLine::Command command)
{
    addHelpOption(parser);
    if (command == CommandLine::Simulate) {
        addSimulatorOptions(parser);
        return;
    }
    if (command == CommandLine::Ports) {
        add(parser, "json", "Print the ports as one JSON document.");
        return;
    }
    if (command != CommandLine::Demo)
        addLineOptions(parser);
    if (takesItems(command))
        add(parser, "items", "Take the items from the CSV file FILE too, before those on the command line: a first "
                             "line naming the columns address, type, and optionally value (to write) and name "
                             "(shown beside the address); # begins a comment line.",
            "FILE");
    if (servesItems(command)) {
        add(parser, "json", "Print the results as one JSON document (watch: one line per round printed).");
        addSettings(parser, Offered::FieldLine);
    }
    if (takesItems(command)) {
        addSettings(parser, Offered::Values);
        add(parser, "hex", "Show the values of word, dword and qword items as 0x and 4, 8 or 16 hexadecimal digits.");
    }
    if (takesItems(command))
        add(parser, "stats", "After the results, what happened on the line: exchanges, answers, time-outs, "
                             "retries and more, for each unit, on standard error (with --json, in the document). "
                             "watch shows them after its summary with or without it.");
    addSettings(parser, blocksOf(command));
    if (command == CommandLine::Watch)
        addWatchOptions(parser);
    if (command == CommandLine::Scan)
        addScanOptions(parser);
    if (command == CommandLine::Mode)
        add(parser, "yes", "Change the mode without asking: for scripts, and only where starting or stopping the "
                           "machine is safe.");
    addPluginOptions(parser);
}

// "FIRST-LAST" or "N", within the unit numbers.
QString unitRange(const QString &text, int *first, int *last)
{
    const QStringList ends = text.split(QLatin1Char('-'));
    bool firstOk = false;
    bool lastOk = false;
    *first = ends.first().toInt(&firstOk);
    *last = ends.last().toInt(&lastOk);
    if (ends.size() <= 2 && firstOk && lastOk && *first >= 0 && *first <= *last && *last <= maxUnit)
        return QString();
    return QStringLiteral("--units must be FIRST-LAST or N within 0 to %1, not '%2'").arg(maxUnit).arg(text);
}

// The program's help followed by every command's, for --help-all.
QString fullUsage()
{
    QString text = programUsage();
    for (const CommandRow &row : commandRows) {
        QCommandLineParser parser;
        addOptions(parser, row.command);
        text += QStringLiteral("\n") + commandUsage(row, parser);
    }
    return text;
}

const CommandRow &rowOf(CommandLine::Command command)
{
    for (const CommandRow &row : commandRows) {
        if (row.command == command)
            return row;
    }
    return commandRows[0];
}

// A whole decimal number from low to high, or an error message that names
// where the text came from (the option, or the environment variable).
QString number(const QString &text, const QString &origin, int low, int high, int *out)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= low && value <= high) {
        *out = value;
        return QString();
    }
    return QStringLiteral("%1 must be a number from %2 to %3, not '%4'").arg(origin).arg(low).arg(high).arg(text);
}

QString number(const QCommandLineParser &parser, const char *name, int low, int high, int *out)
{
    return number(parser.value(QLatin1String(name)), QStringLiteral("--") + QLatin1String(name), low, high, out);
}

QString optionName(DeviceSettings::Id id)
{
    return QLatin1String(DeviceSettings::row(id).option.longName);
}

// "N, E or O (or none, even, odd)": the values, and the words for them.
QString choicesText(const DeviceSettings::Row &row)
{
    QStringList values;
    QStringList words;
    const DeviceSettings::Choices &choices = row.column.choices;
    for (int i = 0; i < choices.count; ++i) {
        values.append(QLatin1String(choices.first[i].value));
        if (row.option.words)
            words.append(QLatin1String(row.option.words[i]));
    }
    const QString last = values.takeLast();
    return values.join(QStringLiteral(", ")) + QStringLiteral(" or ") + last + QStringLiteral(" (or ") +
           words.join(QStringLiteral(", ")) + QLatin1Char(')');
}

QString choiceProblem(const DeviceSettings::Row &row, const QString &text, const QString &origin)
{
    if (row.option.words)
        return QStringLiteral("%1 must be %2, not '%3'").arg(origin, choicesText(row), text);
    QStringList values;
    for (const DeviceSettings::Choice &choice : row.column.choices)
        values.append(QLatin1String(choice.value));
    return QStringLiteral("%1 must be one of %2, not '%3'").arg(origin, values.join(QStringLiteral(", ")), text);
}

// One of the column's choices, by its value or by its word, in any case.
QString takeChoice(const QString &text, const QString &origin, const DeviceSettings::Row &row, LineSettings *line)
{
    const DeviceSettings::Choices &choices = row.column.choices;
    for (int i = 0; i < choices.count; ++i) {
        const QLatin1String value(choices.first[i].value);
        const bool byWord =
            row.option.words && text.compare(QLatin1String(row.option.words[i]), Qt::CaseInsensitive) == 0;
        if (byWord || text.compare(value, Qt::CaseInsensitive) == 0) {
            line->set(row.id, value);
            return QString();
        }
    }
    return choiceProblem(row, text, origin);
}

// The setting of a value given for the row's option, checked as the row
// says; numbers are kept as plain digits, choices by their value, as the
// plugin reads them. A flag takes no value.
QString takeValue(const QString &text, const QString &origin, const DeviceSettings::Row &row, LineSettings *line)
{
    switch (row.option.form) {
    case DeviceSettings::Form::Flag:
        return QString();
    case DeviceSettings::Form::Text:
        line->set(row.id, text);
        return QString();
    case DeviceSettings::Form::Number: {
        int value = 0;
        const QString problem = number(text, origin, row.lowest, row.highest, &value);
        if (problem.isEmpty())
            line->set(row.id, value);
        return problem;
    }
    case DeviceSettings::Form::Choice:
        return takeChoice(text, origin, row, line);
    }
    return QString();
}

QString takeSetting(const QCommandLineParser &parser, const DeviceSettings::Row &row, LineSettings *line)
{
    const QString name = QLatin1String(row.option.longName);
    if (row.option.form == DeviceSettings::Form::Flag) {
        if (parser.isSet(name))
            line->set(row.id, QLatin1String(DeviceSettings::SwitchOn));
        return QString();
    }
    return takeValue(parser.value(name), QStringLiteral("--") + name, row, line);
}

// The line options a shell may keep in its environment. The command line
// says more than the environment: an option given there wins.
struct EnvironmentOption {
    const char *variable;
    const char *option;
};
constexpr EnvironmentOption environmentOptions[] = {
    {"HOSTLINK_PORT", "port"},           {"HOSTLINK_UNIT", "unit"},           {"HOSTLINK_BAUD", "baud"},
    {"HOSTLINK_PARITY", "parity"},       {"HOSTLINK_DATA_BITS", "data-bits"}, {"HOSTLINK_STOP_BITS", "stop-bits"},
    {"HOSTLINK_TIMEOUT", "timeout"},
};

const DeviceSettings::Row *rowOfOption(const QString &longName)
{
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        if (longName == QLatin1String(row.option.longName))
            return &row;
    }
    return nullptr;
}

// The environment's line options that the command line does not give; a
// simulated PLC needs no port.
QString takeEnvironment(const QCommandLineParser &parser, LineSettings *line)
{
    for (const EnvironmentOption &each : environmentOptions) {
        const QString option = QLatin1String(each.option);
        const QString text = qEnvironmentVariable(each.variable);
        if (text.isEmpty() || parser.isSet(option) || (line->simulate && option == optionName(DeviceSettings::Port)))
            continue;
        const QString origin = QLatin1String(each.variable);
        const DeviceSettings::Row *row = rowOfOption(option);
        const QString problem =
            row ? takeValue(text, origin, *row, line) : number(text, origin, 0, maxUnit, &line->unit);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// The settings the program offers at section, in the order of their options.
QString takeSettings(const QCommandLineParser &parser, Offered section, LineSettings *line)
{
    if (section == Offered::No)
        return QString();
    for (const DeviceSettings::Row &row : DeviceSettings::rows()) {
        if (row.option.offered != section)
            continue;
        const QString problem = takeSetting(parser, row, line);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

// The options of addLineOptions, in their order.
QString takeLineSettings(const QCommandLineParser &parser, LineSettings *line)
{
    takeSettings(parser, Offered::Port, line); // a text, taken as given
    line->simulate = parser.isSet(QStringLiteral("simulate"));
    if (line->simulate && parser.isSet(optionName(DeviceSettings::Port)))
        return QStringLiteral("--port and --simulate exclude each other");
    QString problem = number(parser, "unit", 0, maxUnit, &line->unit);
    for (Offered section : {Offered::LineFormat, Offered::Wait, Offered::PortMode}) {
        if (problem.isEmpty())
            problem = takeSettings(parser, section, line);
    }
    if (problem.isEmpty())
        problem = takeEnvironment(parser, line);
    if (problem.isEmpty() && !line->simulate && line->port().isEmpty())
        return QStringLiteral("no port: give --port PORT (e.g. --port ttyUSB0) or --simulate");
    return problem;
}

} // namespace

bool CommandLine::fail(const QString &message)
{
    error = message;
    return false;
}

bool CommandLine::parse(const QStringList &arguments)
{
    usage = programUsage();
    const QString word = arguments.value(1);
    if (word == QLatin1String("help") || word == QLatin1String("--help") || word == QLatin1String("-h")) {
        helpRequested = true;
        return true;
    }
    if (word == QLatin1String("--help-all")) {
        usage = fullUsage();
        helpRequested = true;
        return true;
    }
    if (word == QLatin1String("--version") || word == QLatin1String("-V")) {
        versionRequested = true;
        return true;
    }
    if (word.isEmpty())
        return fail(QStringLiteral("no command given"));
    const CommandRow *row = findCommand(word);
    if (!row)
        return fail(QStringLiteral("unknown command '%1'").arg(word));
    command = row->command;
    helpHint = QStringLiteral("Try 'hostlink %1 --help'").arg(word);
    return parseCommand(arguments);
}

bool CommandLine::parseCommand(const QStringList &arguments)
{
    QCommandLineParser parser;
    addOptions(parser, command);
    usage = commandUsage(rowOf(command), parser);
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.value(0));
    if (!parser.parse(rest))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        helpRequested = true;
        return true;
    }
    const QString problem = takeValues(parser);
    if (!problem.isEmpty())
        return fail(problem);
    takeSwitches(parser);
    if (json && csv)
        return fail(QStringLiteral("--json and --csv exclude each other"));
    pluginPath = command == Simulate || command == Ports ? QString() : parser.value(QStringLiteral("plugin"));
    const QString itemsFile = takesItems(command) ? parser.value(QStringLiteral("items")) : QString();
    return takeItems(itemsFile, parser.positionalArguments());
}

// The options with a value, checked in the order of the help; the first
// that does not pass is the problem.
QString CommandLine::takeValues(const QCommandLineParser &parser)
{
    QString problem;
    if (command == Simulate)
        problem = takeSimulatorValues(parser);
    else if (command != Demo && command != Ports)
        problem = takeLineSettings(parser, &line);
    if (problem.isEmpty() && command == Watch) {
        problem = number(parser, "interval", 0, 86400000, &intervalMs);
        if (problem.isEmpty())
            problem = number(parser, "count", 0, 1000000000, &count);
    }
    line.blocks = blocksOf(command);
    if (problem.isEmpty())
        problem = takeSettings(parser, line.blocks, &line);
    if (problem.isEmpty() && servesItems(command))
        problem = takeSettings(parser, Offered::FieldLine, &line);
    if (problem.isEmpty() && takesItems(command))
        problem = takeSettings(parser, Offered::Values, &line);
    if (problem.isEmpty() && command == Scan)
        problem = unitRange(parser.value(QStringLiteral("units")), &firstUnit, &lastUnit);
    return problem;
}

QString CommandLine::takeSimulatorValues(const QCommandLineParser &parser)
{
    QString problem = number(parser, "unit", 0, maxUnit, &line.unit);
    if (problem.isEmpty())
        problem = number(parser, "baud", 0, 4000000, &simulator.paceBaud);
    if (problem.isEmpty())
        problem = number(parser, "answer-baud", 0, 4000000, &simulator.answerBaud);
    const bool listening = parser.isSet(QStringLiteral("listen"));
    if (problem.isEmpty() && listening)
        problem = number(parser, "listen", 0, 65535, &simulator.listenPort);
    if (problem.isEmpty() && listening && parser.isSet(QStringLiteral("answer-baud")))
        problem = QStringLiteral("--answer-baud has no meaning with --listen: a client over TCP sets no line speed");
    return problem;
}

// Only the names found on the command line are asked about, so that an
// option the command does not have is never looked up.
void CommandLine::takeSwitches(const QCommandLineParser &parser)
{
    const QStringList given = parser.optionNames();
    const auto flag = [&given](const char *name) {
        for (const QString &each : namesOf(name)) {
            if (given.contains(each))
                return true;
        }
        return false;
    };
    json = flag("json");
    csv = flag("csv");
    everyRound = flag("every");
    trace = flag("v,trace");
    simulator.paceAnswersOnly = flag("pace-answers-only");
    everyLine = flag("line");
    stats = flag("stats");
    yes = flag("yes");
    hex = flag("hex");
    verbose = flag("verbose");
}

bool CommandLine::takeItems(const QString &itemsFile, const QStringList &texts)
{
    if (command == Mode)
        return takeModeTarget(texts);
    if (command == Simulate || command == Demo || command == Scan || command == Info || command == Ports) {
        if (!texts.isEmpty())
            return fail(QStringLiteral("unexpected argument '%1'").arg(texts.first()));
        return true;
    }
    const ItemArgument::Form form = command == Write ? ItemArgument::ToWrite : ItemArgument::ToRead;
    if (!itemsFile.isEmpty()) {
        const QString problem = ItemsFile::read(itemsFile, form, &items);
        if (!problem.isEmpty())
            return fail(problem);
    }
    if (texts.isEmpty() && items.isEmpty()) {
        return fail(form == ItemArgument::ToWrite ? QStringLiteral("no items: give at least one ADDRESS:TYPE=VALUE")
                                              : QStringLiteral("no items: give at least one ADDRESS:TYPE"));
    }
    for (const QString &text : texts) {
        ItemArgument item;
        QString problem = item.parse(text, form);
        const QList<ItemArgument> named = problem.isEmpty() ? item.expanded(&problem) : QList<ItemArgument>();
        if (!problem.isEmpty())
            return fail(problem);
        items.append(named);
    }
    return true;
}

bool CommandLine::takeModeTarget(const QStringList &texts)
{
    if (texts.size() > 1)
        return fail(QStringLiteral("unexpected argument '%1'").arg(texts.at(1)));
    modeTarget = texts.value(0);
    if (!modeTarget.isEmpty() && ModeChange::codeOf(modeTarget).isEmpty())
        return fail(QStringLiteral("unknown mode '%1': give %2").arg(modeTarget, ModeChange::words()));
    if (yes && modeTarget.isEmpty())
        return fail(QStringLiteral("--yes confirms a change: give the mode to change to (%1)").arg(ModeChange::words()));
    return true;
}
