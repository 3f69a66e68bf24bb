// plcsim: a simulated Host Link PLC on a pseudo-terminal. Prints the device
// path to open as the serial port, then serves until SIGINT or SIGTERM.

#include "tools/simulatedplc.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <csignal>
#include <cstdio>

namespace {

bool intOption(const QCommandLineParser &parser, const QCommandLineOption &option, int low, int high, int *value)
{
    bool ok = false;
    *value = parser.value(option).toInt(&ok);
    if (ok && *value >= low && *value <= high)
        return true;
    fprintf(stderr, "plcsim: --%s must be a number from %d to %d\n",
            qPrintable(option.names().first()), low, high);
    return false;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription("Simulated Host Link PLC on a pseudo-terminal.");
    parser.addHelpOption();
    const QCommandLineOption unitOption("unit", "Host Link unit number, 0 to 99.", "N", "0");
    const QCommandLineOption baudOption("baud", "Pace the answers at B baud, 11 bits a character (0: unpaced).", "B", "0");
    const QCommandLineOption answerBaudOption(
        "answer-baud", "Answer only a client that set the line to B baud (0: at any speed).", "B", "0");
    parser.addOption(unitOption);
    parser.addOption(baudOption);
    parser.addOption(answerBaudOption);
    parser.process(app);

    int unit = 0;
    int baud = 0;
    int answerBaud = 0;
    if (!intOption(parser, unitOption, 0, 99, &unit) || !intOption(parser, baudOption, 0, 4000000, &baud) ||
        !intOption(parser, answerBaudOption, 0, 4000000, &answerBaud))
        return 2;

    // Blocked before the serving thread starts, so it inherits the mask and
    // the signals reach sigwait below, never a thread in the middle of a write.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    SimulatedPlc plc(unit);
    plc.setBaud(baud);
    plc.setAnswerOnlyAtBaud(answerBaud);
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
