#include "tools/hostlink/commandline.h"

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
     "Writes each value (e.g. DM100:int16=-42 or HR5.3:bool=1) and prints it or its error."},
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
    {CommandLine::Simulate, "simulate", "[--unit N] [--baud B] [--pace-answers-only] [--answer-baud B]",
     "Serves a simulated PLC on a pseudo-terminal, prints its device path and runs until interrupted."},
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
           QStringLiteral(" (in any case), or a data-type code.\n");
}

QString programUsage()
{
    QString text = QStringLiteral("Usage: hostlink COMMAND [options] ...\n"
                                  "Reads and writes PLC values over a Host Link serial line through the "
                                  "OmronHostlink driver plugin.\n\nCommands:\n");
    for (const CommandRow &row : commandRows)
        text += QStringLiteral("  %1 %2\n      %3\n").arg(QLatin1String(row.word), QLatin1String(row.syntax),
                                                        QLatin1String(row.summary));
    return text + QStringLiteral("\n") + typesLine() +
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
    if (row.command != CommandLine::Simulate)
        text += QStringLiteral("\n") + typesLine();
    return text;
}

// name is the long name; "a,unit" also gives the short one.
QStringList namesOf(const char *name)
{
    return QString::fromLatin1(name).split(QLatin1Char(','));
}

void add(QCommandLineParser &parser, const char *name, const char *description, const char *valueName = nullptr,
         const QString &defaultValue = QString())
{
    if (!valueName) {
        parser.addOption(QCommandLineOption(namesOf(name), QLatin1String(description)));
        return;
    }
    QString text = QLatin1String(description);
    if (!defaultValue.isEmpty())
        text += QStringLiteral(" Default: %1.").arg(defaultValue);
    parser.addOption(QCommandLineOption(namesOf(name), text, QLatin1String(valueName), defaultValue));
}

void addOptions(QCommandLineParser &parser, CommandLine::Command command)
{
    const LineSettings defaults;
    parser.addOption(QCommandLineOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Shows this help.")));
    if (command == CommandLine::Simulate) {
        add(parser, "a,unit", "Host Link unit number the PLC answers to, 0 to 99.", "N", QStringLiteral("0"));
        add(parser, "baud", "Pace the commands and the answers at B baud, as a real line does (0: unpaced).", "B",
            QStringLiteral("0"));
        add(parser, "pace-answers-only", "Pace only the answers at the --baud rate and take each command the "
                                         "moment it is in.");
        add(parser, "answer-baud", "Answer only a client that set the line to B baud (0: at any speed).", "B",
            QStringLiteral("0"));
        return;
    }
    if (command != CommandLine::Demo) {
        add(parser, "D,port", "Serial port, as 'ttyUSB0' or '/dev/ttyUSB0', or a path outside /dev such as "
                              "'/tmp/ttyV0'.", "PORT");
        add(parser, "simulate", "Use a simulated PLC started in this process instead of a port.");
        add(parser, "a,unit", "Host Link unit number of the PLC, 0 to 99.", "N", QString::number(defaults.unit));
        add(parser, "b,baud", "Line speed: 1200 to 230400.", "B", QString::number(defaults.baud));
        add(parser, "P,parity", "Parity: N or none, E or even, O or odd.", "N|E|O", defaults.parity);
        add(parser, "d,data-bits", "Data bits, 5 to 8.", "BITS", QString::number(defaults.dataBits));
        add(parser, "s,stop-bits", "Stop bits, 1 or 2.", "BITS", QString::number(defaults.stopBits));
        add(parser, "timeout", "How long to wait for each answer, in milliseconds.", "MS",
            QString::number(defaults.timeoutMs));
        add(parser, "v,trace", "Show the bytes on the line in both directions, with time stamps, on standard "
                               "error.");
        add(parser, "F,rs485", "Put the port in the kernel's RS-485 mode, RTS on while sending.");
    }
    if (command == CommandLine::Read || command == CommandLine::Write || command == CommandLine::Watch ||
        command == CommandLine::Info)
        add(parser, "json", "Print the results as one JSON document (watch: one line per round printed).");
    if (command == CommandLine::Read || command == CommandLine::Write || command == CommandLine::Watch ||
        command == CommandLine::Info) {
        add(parser, "retries", "Send a command that got no fitting answer again, up to N times (0 to 5).", "N",
            QStringLiteral("0"));
        add(parser, "send-delay", "Silence the line must keep before each command, in milliseconds.", "MS",
            QStringLiteral("0"));
        add(parser, "demote-after", "Skip a unit after N calls in a row without an answer (0: never).", "N",
            QStringLiteral("0"));
        add(parser, "demote-for", "How long a unit that does not answer is skipped, in milliseconds.", "MS",
            QStringLiteral("30000"));
        add(parser, "rts-before", "In RS-485 mode, RTS delay before a frame, in milliseconds.", "MS",
            QStringLiteral("0"));
        add(parser, "rts-after", "In RS-485 mode, RTS delay after a frame, in milliseconds.", "MS",
            QStringLiteral("0"));
    }
    if (command == CommandLine::Read)
        add(parser, "stats", "After the results, what happened on the line: exchanges, answers, time-outs, "
                             "retries and more, for each unit.");
    if (command == CommandLine::Read || command == CommandLine::Watch)
        add(parser, "block-words", "Read items of one area that lie within N words (1 to 999; above 30 in "
                                   "several answer frames) with one command, all items in one plugin call "
                                   "(1: one command and one call per item).",
            "N", QStringLiteral("1"));
    if (command == CommandLine::Write)
        add(parser, "block-words", "Write neighbouring word items, and bits of one word, named one after the "
                                   "other with one command of up to N words (1 to 29), all items in one plugin "
                                   "call (1: one command and one call per item).",
            "N", QStringLiteral("1"));
    if (command == CommandLine::Watch) {
        add(parser, "l,interval", "Pause between two rounds, in milliseconds.", "MS", QStringLiteral("1000"));
        add(parser, "count", "Stop after N rounds (0: run until interrupted).", "N", QStringLiteral("0"));
        add(parser, "every", "Print every round, not only the changes.");
        add(parser, "csv", "Print a CSV header line, then one row per round: time, one column per item, device.");
    }
    if (command == CommandLine::Scan) {
        add(parser, "units", "The unit numbers to try, as FIRST-LAST or N.", "FIRST-LAST", QStringLiteral("0-31"));
        add(parser, "line", "Also try the other common line settings: every speed at 7E2, 7E1, 8N1 and 8E1.");
    }
    add(parser, "verbose", "Show the plugin's log lines on standard error.");
    add(parser, "plugin", "The plugin file to load. Default: libOmronHostlink.so in ../lib/ from the "
                          "program's folder, else in ../lib/omronhostlink/.",
        "PATH");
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

// A whole decimal number from low to high, or an error message.
QString number(const QCommandLineParser &parser, const char *name, int low, int high, int *out)
{
    const QString text = parser.value(QLatin1String(name));
    bool ok = false;
    const int value = text.toInt(&ok);
    if (ok && value >= low && value <= high) {
        *out = value;
        return QString();
    }
    return QStringLiteral("--%1 must be a number from %2 to %3, not '%4'")
        .arg(QLatin1String(name)).arg(low).arg(high).arg(text);
}

QString baudRate(const QCommandLineParser &parser, int *out)
{
    const QString text = parser.value(QStringLiteral("baud"));
    QStringList choices;
    for (int rate : LineSettings::baudRates()) {
        if (text == QString::number(rate)) {
            *out = rate;
            return QString();
        }
        choices.append(QString::number(rate));
    }
    return QStringLiteral("--baud must be one of %1, not '%2'").arg(choices.join(QStringLiteral(", ")), text);
}

// The letters, and the words that mbpoll takes.
const char *const parityNames[][2] = {{"N", "none"}, {"E", "even"}, {"O", "odd"}};

QString parity(const QCommandLineParser &parser, QString *out)
{
    const QString text = parser.value(QStringLiteral("parity"));
    for (const auto &names : parityNames) {
        for (const char *name : names) {
            if (text.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
                *out = QLatin1String(names[0]);
                return QString();
            }
        }
    }
    return QStringLiteral("--parity must be N, E or O (or none, even, odd), not '%1'").arg(text);
}

QString lineSettings(const QCommandLineParser &parser, LineSettings *line)
{
    line->port = parser.value(QStringLiteral("port"));
    line->simulate = parser.isSet(QStringLiteral("simulate"));
    if (line->simulate && parser.isSet(QStringLiteral("port")))
        return QStringLiteral("--port and --simulate exclude each other");
    if (!line->simulate && line->port.isEmpty())
        return QStringLiteral("no port: give --port PORT (e.g. --port ttyUSB0) or --simulate");
    QString problem = number(parser, "unit", 0, maxUnit, &line->unit);
    if (problem.isEmpty())
        problem = baudRate(parser, &line->baud);
    if (problem.isEmpty())
        problem = parity(parser, &line->parity);
    if (problem.isEmpty())
        problem = number(parser, "data-bits", 5, 8, &line->dataBits);
    if (problem.isEmpty())
        problem = number(parser, "stop-bits", 1, 2, &line->stopBits);
    if (problem.isEmpty() && parser.isSet(QStringLiteral("timeout")))
        problem = number(parser, "timeout", 1, 3600000, &line->timeoutMs);
    return problem;
}

QString fieldLineSettings(const QCommandLineParser &parser, LineSettings *line)
{
    QString problem = number(parser, "retries", 0, 5, &line->retries);
    if (problem.isEmpty())
        problem = number(parser, "send-delay", 0, 60000, &line->sendDelayMs);
    if (problem.isEmpty())
        problem = number(parser, "demote-after", 0, 1000000, &line->demoteAfter);
    if (problem.isEmpty())
        problem = number(parser, "demote-for", 0, 86400000, &line->demoteForMs);
    if (problem.isEmpty())
        problem = number(parser, "rts-before", 0, 1000, &line->rtsBeforeMs);
    if (problem.isEmpty())
        problem = number(parser, "rts-after", 0, 1000, &line->rtsAfterMs);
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
    const CommandRow &row = rowOf(command);
    QCommandLineParser parser;
    addOptions(parser, command);
    usage = commandUsage(row, parser);
    QStringList rest = arguments.mid(2);
    rest.prepend(arguments.value(0));
    if (!parser.parse(rest))
        return fail(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        helpRequested = true;
        return true;
    }

    QString problem;
    if (command == Simulate) {
        problem = number(parser, "unit", 0, maxUnit, &line.unit);
        if (problem.isEmpty())
            problem = number(parser, "baud", 0, 4000000, &paceBaud);
    } else if (command != Demo) {
        problem = lineSettings(parser, &line);
    }
    if (problem.isEmpty() && command == Simulate)
        problem = number(parser, "answer-baud", 0, 4000000, &answerBaud);
    if (problem.isEmpty() && command == Watch) {
        problem = number(parser, "interval", 0, 86400000, &intervalMs);
        if (problem.isEmpty())
            problem = number(parser, "count", 0, 1000000000, &count);
    }
    if (problem.isEmpty() && (command == Read || command == Watch))
        problem = number(parser, "block-words", 1, 999, &line.blockWords);
    if (problem.isEmpty() && command == Write)
        problem = number(parser, "block-words", 1, 29, &line.blockWords);
    if (problem.isEmpty() && (command == Read || command == Write || command == Watch || command == Info))
        problem = fieldLineSettings(parser, &line);
    if (problem.isEmpty() && command == Scan)
        problem = unitRange(parser.value(QStringLiteral("units")), &firstUnit, &lastUnit);
    if (!problem.isEmpty())
        return fail(problem);

    // Only the names found on the command line are asked about, so that an
    // option the command does not have is never looked up.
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
    paceAnswersOnly = flag("pace-answers-only");
    line.rs485 = flag("F,rs485");
    everyLine = flag("line");
    stats = flag("stats");
    if (json && csv)
        return fail(QStringLiteral("--json and --csv exclude each other"));
    verbose = command != Simulate && parser.isSet(QStringLiteral("verbose"));
    pluginPath = command == Simulate ? QString() : parser.value(QStringLiteral("plugin"));
    return takeItems(parser.positionalArguments());
}

bool CommandLine::takeItems(const QStringList &texts)
{
    if (command == Simulate || command == Demo || command == Scan || command == Info) {
        if (!texts.isEmpty())
            return fail(QStringLiteral("unexpected argument '%1'").arg(texts.first()));
        return true;
    }
    const ItemArgument::Form form = command == Write ? ItemArgument::ToWrite : ItemArgument::ToRead;
    if (texts.isEmpty()) {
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
