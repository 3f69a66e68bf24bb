#ifndef HOSTLINKPROGRAM_H
#define HOSTLINKPROGRAM_H

#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>

// One run of the hostlink program: its exit status and both output streams.
struct ProgramRun {
    bool finished = false; // false: it crashed or was still running at the deadline
    int exitStatus = -1;
    QString out;
    QString err;

    QJsonObject json() const;
    QStringList outLines() const;
};

// Runs the program to its end, killing it at the deadline.
ProgramRun runHostlink(const QStringList &arguments, int timeoutMs = 30000);
// The same with standard input the descriptor terminal, the terminal side
// of a pseudo-terminal whose master the test types at.
ProgramRun runHostlinkOnTerminal(int terminal, const QStringList &arguments, int timeoutMs = 30000);
// The same through another program that starts it (setpriv, say), which
// gets prefix and then the program's path and arguments.
ProgramRun runHostlinkThrough(const QString &starter, const QStringList &prefix, const QStringList &arguments,
                              int timeoutMs = 30000);

// The program started and left running, for the commands that run until
// they are stopped.
class RunningHostlink
{
public:
    explicit RunningHostlink(const QStringList &arguments);
    // Started by the first of through (nohup, say), which gets the rest of
    // through, then the program's path and arguments; with both output
    // streams going to outputFile, when it is given.
    RunningHostlink(const QStringList &through, const QStringList &arguments, const QString &outputFile = QString());
    ~RunningHostlink();

    bool started() { return process.waitForStarted(5000); }
    qint64 processId() const { return process.processId(); }
    // The next whole line of standard output, without its end; empty on
    // time-out or when the program ended first.
    QString nextLine(int timeoutMs = 10000);
    // Sends the signal and collects the end of the run.
    ProgramRun stopWith(int signal, int timeoutMs = 10000);
    // Collects the end of the run, which the program reaches of itself.
    ProgramRun finish(int timeoutMs = 10000);
    // Closes this end of both output pipes: the program's writes then fail.
    void closeOutput();
    // Waits until the program has a descriptor of path open, as /proc shows
    // it; false at the deadline or when the program ended first.
    bool waitUntilItHasOpen(const QString &path, int timeoutMs = 10000);

private:
    QProcess process;
    QByteArray pending;
};

#endif // HOSTLINKPROGRAM_H
