#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include "tools/hostlink/itemargument.h"
#include "tools/hostlink/linesettings.h"

#include <QList>
#include <QString>
#include <QStringList>

// The program's arguments: one command word, then that command's options and
// items, checked here so that every later step can take them as given.
class CommandLine
{
public:
    enum Command { NoCommand, Read, Write, Watch, Simulate, Demo };

    // False on a usage error; error and usage then say what to print.
    bool parse(const QStringList &arguments);

    Command command = NoCommand;
    bool helpRequested = false;
    QString error;
    QString usage; // of the command given, or of the program

    LineSettings line;
    QList<ItemArgument> items;
    bool json = false;
    bool verbose = false;
    QString pluginPath; // empty: the one next to the program
    int intervalMs = 1000;
    int count = 0;      // 0: until interrupted
    int paceBaud = 0;   // simulate: 0 answers at once

private:
    bool parseCommand(const QStringList &arguments);
    bool takeItems(const QStringList &texts);
    bool fail(const QString &message);
};

#endif // COMMANDLINE_H
