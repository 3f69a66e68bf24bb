#include "hostlinkprogram.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

// QProcess wants an application object, as the program under test has one.
// The program takes its line from HOSTLINK_* variables where the command
// line is silent: those of whoever runs the tests must not reach it.
class QtApplication : public ::testing::Environment
{
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "cli_tests";
        static char *argv[] = {name, nullptr};
        application = new QCoreApplication(argc, argv);
        for (const QString &name : QProcessEnvironment::systemEnvironment().keys()) {
            if (name.startsWith(QLatin1String("HOSTLINK_")))
                qunsetenv(name.toLocal8Bit().constData());
        }
    }
    void TearDown() override { delete application; }

private:
    QCoreApplication *application = nullptr;
};

::testing::Environment *const qtApplication = ::testing::AddGlobalTestEnvironment(new QtApplication);

// A process whose standard input is a descriptor the test holds: QProcess
// would open a file by its name, which for a terminal may make it the
// test's controlling terminal.
class ProcessOnInput : public QProcess
{
public:
    explicit ProcessOnInput(int input) : input(input) {}

protected:
    void setupChildProcess() override { dup2(input, STDIN_FILENO); }

private:
    const int input;
};

ProgramRun collect(QProcess &process, int timeoutMs, QByteArray out = QByteArray())
{
    ProgramRun run;
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
    } else {
        run.finished = process.exitStatus() == QProcess::NormalExit;
    }
    run.exitStatus = run.finished ? process.exitCode() : -1;
    run.out = QString::fromUtf8(out + process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

QJsonObject ProgramRun::json() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out.toUtf8(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n" << out.toStdString();
    return document.object();
}

QStringList ProgramRun::outLines() const
{
    return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

ProgramRun runHostlink(const QStringList &arguments, int timeoutMs)
{
    return runHostlinkThrough(QStringLiteral(HOSTLINK_PROGRAM), {}, arguments, timeoutMs);
}

ProgramRun runHostlinkOnTerminal(int terminal, const QStringList &arguments, int timeoutMs)
{
    ProcessOnInput process(terminal);
    process.start(QStringLiteral(HOSTLINK_PROGRAM), arguments);
    if (!process.waitForStarted(5000))
        return ProgramRun();
    return collect(process, timeoutMs);
}

ProgramRun runHostlinkThrough(const QString &starter, const QStringList &prefix, const QStringList &arguments,
                              int timeoutMs)
{
    QProcess process;
    const bool direct = starter == QLatin1String(HOSTLINK_PROGRAM);
    process.start(starter, direct ? arguments : prefix + QStringList{QStringLiteral(HOSTLINK_PROGRAM)} + arguments);
    if (!process.waitForStarted(5000))
        return ProgramRun();
    process.closeWriteChannel();
    return collect(process, timeoutMs);
}

RunningHostlink::RunningHostlink(const QStringList &arguments)
{
    process.start(QStringLiteral(HOSTLINK_PROGRAM), arguments);
}

RunningHostlink::RunningHostlink(const QStringList &through, const QStringList &arguments, const QString &outputFile)
{
    if (!outputFile.isEmpty()) {
        process.setStandardOutputFile(outputFile, QIODevice::Append);
        process.setStandardErrorFile(outputFile, QIODevice::Append);
    }
    if (through.isEmpty())
        process.start(QStringLiteral(HOSTLINK_PROGRAM), arguments);
    else
        process.start(through.first(), through.mid(1) + QStringList{QStringLiteral(HOSTLINK_PROGRAM)} + arguments);
}

RunningHostlink::~RunningHostlink()
{
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
}

QString RunningHostlink::nextLine(int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!pending.contains('\n')) {
        if (!process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        pending += process.readAllStandardOutput();
    }
    const int end = pending.indexOf('\n');
    if (end < 0)
        return QString();
    const QString line = QString::fromUtf8(pending.left(end));
    pending.remove(0, end + 1);
    return line;
}

ProgramRun RunningHostlink::stopWith(int signal, int timeoutMs)
{
    ::kill(pid_t(process.processId()), signal);
    return collect(process, timeoutMs, pending);
}

ProgramRun RunningHostlink::finish(int timeoutMs)
{
    return collect(process, timeoutMs, pending);
}

void RunningHostlink::closeOutput()
{
    process.closeReadChannel(QProcess::StandardOutput);
    process.closeReadChannel(QProcess::StandardError);
}

bool RunningHostlink::waitUntilItHasOpen(const QString &path, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    const QDir descriptors(QStringLiteral("/proc/%1/fd").arg(process.processId()));
    while (process.state() == QProcess::Running) {
        for (const QFileInfo &descriptor : descriptors.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
            if (descriptor.symLinkTarget() == path)
                return true;
        }
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return false;
}
