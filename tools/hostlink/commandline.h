#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include "tools/hostlink/itemargument.h"
#include "tools/hostlink/linesettings.h"
#include "tools/hostlink/simulatoroptions.h"

#include <QList>
#include <QString>
#include <QStringList>

class QCommandLineParser;

// The program's arguments: one command word, then that command's options and
// items, checked here so that every later step can take them as given.
class CommandLine
{
public:
    enum Command { NoCommand, Read, Write, Watch, Scan, Info, Mode, Simulate, Demo };

    // False on a usage error; error and usage then say what to print.
    bool parse(const QStringList &arguments);

    Command command = NoCommand;
    bool helpRequested = false;
    bool versionRequested = false;
    QString error;
    QString helpHint = QStringLiteral("Try 'hostlink --help'"); // the line after a usage error
    QString usage; // of the command given, or of the program

    LineSettings line;
    QList<ItemArgument> items;
    bool json = false;
    bool csv = false;        // watch
    bool everyRound = false; // watch
    bool trace = false;
    bool verbose = false;
    bool everyLine = false;    // scan: the other common line settings too
    bool stats = false;        // read: the line's counts after the results
    QString modeTarget;        // mode: the mode to change to, as typed; empty to read it
    bool yes = false;          // mode: change it without asking
    bool hex = false;          // read, write, watch: word, dword and qword values in hexadecimal
    int firstUnit = 0;         // scan
    int lastUnit = 31;
    QString pluginPath; // empty: the one next to the program
    int intervalMs = 1000;
    int count = 0;      // 0: until interrupted
    SimulatorOptions simulator; // simulate

private:
    bool parseCommand(const QStringList &arguments);
    QString takeValues(const QCommandLineParser &parser);
    QString takeSimulatorValues(const QCommandLineParser &parser);
    void takeSwitches(const QCommandLineParser &parser);
    bool takeItems(const QString &itemsFile, const QStringList &texts);
    bool takeModeTarget(const QStringList &texts);
    bool fail(const QString &message);
};

#endif // COMMANDLINE_H
