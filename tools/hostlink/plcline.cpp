#include "tools/hostlink/plcline.h"

QString PlcLine::open(const LineSettings &settings, const SimulatorOptions &simulator)
{
    if (!settings.simulate) {
        // Passed on untouched: the plugin itself puts "/dev/" in front of a
        // bare name such as "ttyUSB0", as it does for the host.
        path = settings.port();
        return QString();
    }
    plc = std::make_unique<SimulatedPlc>(settings.unit);
    if (simulator.listenPort >= 0)
        plc->listenOn(simulator.listenPort);
    plc->setBaud(simulator.paceBaud);
    plc->setPaceCommands(!simulator.paceAnswersOnly);
    plc->setAnswerOnlyAtBaud(simulator.answerBaud);
    if (!plc->start())
        return QStringLiteral("cannot start the simulated PLC: ") + plc->errorText();
    path = plc->devicePath();
    return QString();
}
