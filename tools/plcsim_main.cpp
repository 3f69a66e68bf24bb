// plcsim: a simulated Host Link PLC on a pseudo-terminal, or on a TCP port as
// behind a serial device server. Prints the device path to open as the
// serial port (socket://127.0.0.1:PORT over TCP), then serves until SIGINT
// or SIGTERM.

#include "tools/simulatedplc.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QMap>

#include <csignal>
#include <cstdio>

namespace {

// As hostlink's: the sysexits.h value scripts know for a wrong command line.
constexpr int ExitUsage = 64;

struct Options {
    QCommandLineOption unit{"unit", "Host Link unit number, 0 to 99; give it again to serve several units from one "
                            "memory.", "N", "0"};
    QCommandLineOption baud{"baud", "Pace the commands and the answers at B baud, 11 bits a character, as a real "
                            "line does (0: unpaced).", "B", "0"};
    QCommandLineOption paceAnswersOnly{"pace-answers-only", "Pace only the answers at the --baud rate and take each "
                                       "command the moment it is in."};
    QCommandLineOption paceCommands{"pace-commands", "Does nothing: commands are paced unless --pace-answers-only "
                                    "is given (kept for older scripts)."};
    QCommandLineOption answerBaud{"answer-baud", "Answer only a client that set the line to B baud (0: at any speed).",
                                  "B", "0"};
    QCommandLineOption model{"model", "Model code that MM answers: two hex digits (30: CS/CJ).", "CODE", "30"};
    QCommandLineOption mode{"mode", "Operating mode that MS shows: program, run or monitor; in run, area writes are "
                            "refused with end code 01.", "MODE", "monitor"};
    QCommandLineOption refuseModeChange{"refuse-mode-change", "Answer the mode change SC with end code CODE, two "
                                        "hex digits (0D: a key switch at LOCAL), and keep the mode; by default SC "
                                        "changes it.", "CODE"};
    QCommandLineOption message{"message", "Message that MS shows, up to 16 characters (none by default).", "TEXT"};
    QCommandLineOption errors{"errors", "The two error words that MF answers, as 8 hex digits, the first word "
                              "first (00000000 by default).", "HEX", "00000000"};
    QCommandLineOption clock{"clock", "The clock a CS/CJ PLC keeps in the AR words A351 to A354, in BCD, as "
                             "YYYY-MM-DD hh:mm:ss (2000 to 2099); the words start at 0 without it.", "TIME"};
    QCommandLineOption noTest{"no-ts", "Answer the test command TS with IC, as a unit without it."};
    QCommandLineOption echo{"echo", "Hand every byte sent back once it has arrived (at once when unpaced or with "
                            "--pace-answers-only), as a 2-wire RS-485 line without echo suppression."};
    QCommandLineOption dropEvery{"drop-every", "Send nothing for every Nth answer; its command is executed all the "
                                 "same (0: never).", "N", "0"};
    QCommandLineOption corruptEvery{"corrupt-every", "Send every Nth answer with a wrong FCS (0: never).", "N", "0"};
    QCommandLineOption repeatAfter{"repeat-after", "Send every answer again MS milliseconds after it, as a line that "
                                   "repeats (-1: never).", "MS", "-1"};
    QCommandLineOption delayAnswer{"delay-answer", "Send the answer to the Nth frame received (from 1, every frame "
                                   "counted, sync markers too) MS milliseconds late; may be given again.", "N:MS"};
    QCommandLineOption listen{"listen", "Serve on TCP at 127.0.0.1:PORT instead of a pseudo-terminal (0: any free "
                              "port), as a serial device server's raw TCP port with the line behind it, and print "
                              "socket://127.0.0.1:PORT. One client at a time: one that connects while another is "
                              "connected is closed at once, as a device server refuses a port in use; once the "
                              "client leaves, the next is taken. The other options mean the same there; "
                              "--answer-baud is refused, as a client over TCP sets no line speed.", "PORT"};

    QList<QCommandLineOption> all() const
    {
        return {unit,    baud,  paceAnswersOnly, paceCommands, answerBaud, model,       mode,        refuseModeChange,
                message, errors, clock,          noTest,       echo,       dropEvery,   corruptEvery, repeatAfter,
                delayAnswer, listen};
    }
};

struct Settings {
    QList<int> units;
    int baud = 0;
    int answerBaud = 0;
    QByteArray model;
    SimulatedPlc::Mode mode = SimulatedPlc::Mode::Monitor;
    QByteArray modeChangeRefusal; // empty: SC changes the mode
    QByteArray message;
    quint16 errorWords[2] = {0, 0};
    QList<quint16> clockWords; // A351 on; empty: left as they are
    int dropEvery = 0;
    int corruptEvery = 0;
    int repeatAfter = -1;
    QMap<int, int> delayMsByFrame; // 0-based frame index -> delay
    int listenPort = -1;           // < 0: on a pseudo-terminal
};

bool refuse(const char *message)
{
    fprintf(stderr, "plcsim: %s\n", message);
    return false;
}

bool inRange(const QString &text, int low, int high, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok && *value >= low && *value <= high;
}

bool intOption(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high, int *value)
{
    if (inRange(parser.value(option), low, high, value))
        return true;
    fprintf(stderr, "plcsim: --%s must be a number from %d to %d\n",
            qPrintable(option.names().first()), low, high);
    return false;
}

// Every unit given, or the default one.
bool parseUnits(const QStringList &texts, QList<int> *units)
{
    for (const QString &text : texts) {
        int unit = 0;
        if (!inRange(text, 0, 99, &unit))
            return refuse("--unit must be a number from 0 to 99");
        units->append(unit);
    }
    return true;
}

// A code of two upper-case hex digits, as model codes and end codes are.
bool twoHexDigits(const QString &text, QByteArray *code)
{
    *code = text.toLatin1();
    const QByteArray hexDigits = "0123456789ABCDEF";
    return code->size() == 2 && hexDigits.contains(code->at(0)) && hexDigits.contains(code->at(1));
}

bool parseModel(const QString &text, QByteArray *code)
{
    return twoHexDigits(text, code) || refuse("--model must be two hex digits in upper case, such as 30 (CS/CJ)");
}

bool parseRefusal(const QCommandLineParser &parser, const QCommandLineOption &option, QByteArray *code)
{
    if (!parser.isSet(option))
        return true;
    return twoHexDigits(parser.value(option), code)
           || refuse("--refuse-mode-change must be an end code of two hex digits in upper case, such as 0D");
}

bool parseMode(const QString &text, SimulatedPlc::Mode *mode)
{
    const QString name = text.toLower();
    if (name == "program")
        *mode = SimulatedPlc::Mode::Program;
    else if (name == "run")
        *mode = SimulatedPlc::Mode::Run;
    else if (name == "monitor")
        *mode = SimulatedPlc::Mode::Monitor;
    else
        return refuse("--mode must be program, run or monitor");
    return true;
}

bool parseMessage(const QString &text, QByteArray *message)
{
    *message = text.toLatin1();
    for (char c : *message) {
        if (c < ' ' || c > '~')
            return refuse("--message must be printable ASCII");
    }
    return message->size() <= 16 || refuse("--message must be at most 16 characters");
}

bool parseErrors(const QString &text, quint16 (&words)[2])
{
    bool ok = false;
    const uint both = text.toUInt(&ok, 16);
    if (text.size() != 8 || !ok)
        return refuse("--errors must be 8 hex digits, the first word first, such as 00000000");
    words[0] = quint16(both >> 16);
    words[1] = quint16(both);
    return true;
}

quint16 bcdPair(int high, int low)
{
    const auto bcd = [](int value) { return quint16((value / 10) << 4 | (value % 10)); };
    return quint16(bcd(high) << 8 | bcd(low));
}

// A351 seconds and minutes, A352 hour and day, A353 month and year, A354
// the day of the week (0 Sunday), each byte two BCD digits.
bool parseClock(const QString &text, QList<quint16> *words)
{
    if (text.isEmpty())
        return true;
    const QDateTime time = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    const QDate date = time.date();
    if (!time.isValid() || date.year() < 2000 || date.year() > 2099)
        return refuse("--clock must be YYYY-MM-DD hh:mm:ss, in the years 2000 to 2099");
    const QTime of = time.time();
    *words = {bcdPair(of.minute(), of.second()), bcdPair(date.day(), of.hour()),
              bcdPair(date.year() % 100, date.month()), bcdPair(0, date.dayOfWeek() % 7)};
    return true;
}

// Each "N:MS", N counted from 1.
bool parseDelays(const QStringList &texts, QMap<int, int> *delays)
{
    for (const QString &text : texts) {
        const QStringList parts = text.split(QLatin1Char(':'));
        int frame = 0;
        int ms = 0;
        if (parts.size() != 2 || !inRange(parts[0], 1, 1000000, &frame) || !inRange(parts[1], 0, 100000, &ms))
            return refuse("--delay-answer must be N:MS, N a number from 1 to 1000000 and MS from 0 to 100000");
        delays->insert(frame - 1, ms);
    }
    return true;
}

bool parseListen(const QCommandLineParser &parser, const Options &options, Settings *settings)
{
    if (!parser.isSet(options.listen))
        return true;
    return intOption(parser, options.listen, 0, 65535, &settings->listenPort)
           && (!parser.isSet(options.answerBaud)
               || refuse("--answer-baud has no meaning with --listen: a client over TCP sets no line speed"));
}

bool parse(const QCommandLineParser &parser, const Options &options, Settings *settings)
{
    return parseUnits(parser.values(options.unit), &settings->units)
           && intOption(parser, options.baud, 0, 4000000, &settings->baud)
           && intOption(parser, options.answerBaud, 0, 4000000, &settings->answerBaud)
           && parseModel(parser.value(options.model), &settings->model)
           && parseMode(parser.value(options.mode), &settings->mode)
           && parseRefusal(parser, options.refuseModeChange, &settings->modeChangeRefusal)
           && parseMessage(parser.value(options.message), &settings->message)
           && parseErrors(parser.value(options.errors), settings->errorWords)
           && parseClock(parser.value(options.clock), &settings->clockWords)
           && intOption(parser, options.dropEvery, 0, 1000000, &settings->dropEvery)
           && intOption(parser, options.corruptEvery, 0, 1000000, &settings->corruptEvery)
           && intOption(parser, options.repeatAfter, -1, 100000, &settings->repeatAfter)
           && parseDelays(parser.values(options.delayAnswer), &settings->delayMsByFrame)
           && parseListen(parser, options, settings);
}

void configure(const QCommandLineParser &parser, const Options &options, const Settings &settings,
               SimulatedPlc *plc)
{
    for (int unit : settings.units)
        plc->addUnit(unit);
    plc->setBaud(settings.baud);
    plc->setPaceCommands(!parser.isSet(options.paceAnswersOnly));
    plc->setAnswerOnlyAtBaud(settings.answerBaud);
    plc->setModel(settings.model);
    plc->setMode(settings.mode);
    plc->setModeChangeRefusal(settings.modeChangeRefusal);
    plc->setMessage(settings.message);
    plc->setErrorWords(settings.errorWords[0], settings.errorWords[1]);
    for (int i = 0; i < settings.clockWords.size(); ++i)
        plc->setWord('A', 351 + i, settings.clockWords.at(i));
    plc->setTestCommand(!parser.isSet(options.noTest));
    plc->setEcho(parser.isSet(options.echo));
    plc->setDropEvery(settings.dropEvery);
    plc->setCorruptFcsEvery(settings.corruptEvery);
    plc->setRepeatAnswersAfter(settings.repeatAfter);
    for (auto at = settings.delayMsByFrame.cbegin(); at != settings.delayMsByFrame.cend(); ++at) {
        SimulatedPlc::Behaviour late;
        late.delayMs = at.value();
        plc->setBehaviourFor(at.key(), late);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(HOSTLINK_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated Host Link PLC on a pseudo-terminal, or on a TCP port (--listen).");
    parser.addHelpOption();
    parser.addVersionOption();
    const Options options;
    parser.addOptions(options.all());
    // Not process(): it ends the program with 1 on a wrong option, where a
    // script tells a usage error by 64.
    if (!parser.parse(app.arguments())) {
        fprintf(stderr, "plcsim: %s\n", qPrintable(parser.errorText()));
        return ExitUsage;
    }
    if (parser.isSet(QStringLiteral("help")))
        parser.showHelp(0);
    if (parser.isSet(QStringLiteral("version"))) {
        printf("plcsim %s\n", HOSTLINK_VERSION);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        fprintf(stderr, "plcsim: unexpected argument '%s': every setting is an option (see --help)\n",
                qPrintable(parser.positionalArguments().first()));
        return ExitUsage;
    }
    Settings settings;
    if (!parse(parser, options, &settings))
        return ExitUsage;

    // Blocked before the serving thread starts, so it inherits the mask and
    // the signals reach sigwait below, never a thread in the middle of a write.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimulatedPlc plc(settings.units.first());
    if (settings.listenPort >= 0)
        plc.listenOn(settings.listenPort);
    configure(parser, options, settings, &plc);
    if (!plc.start()) {
        fprintf(stderr, "plcsim: %s\n", qPrintable(plc.errorText()));
        return 1;
    }
    printf("%s\n", qPrintable(plc.devicePath()));
    fflush(stdout);

    int signal = 0;
    sigwait(&stopSignals, &signal);
    plc.stop();
    return 0;
}
