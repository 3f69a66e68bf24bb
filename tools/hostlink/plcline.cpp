#include "tools/hostlink/plcline.h"

QString PlcLine::open(const LineSettings &settings, int paceBaud, int answerBaud, bool paceCommands)
{
    if (!settings.simulate) {
        // Passed on untouched: the plugin itself puts "/dev/" in front of a
        // bare name such as "ttyUSB0", as it does for the host.
        path = settings.port();
        return QString();
    }
    plc = std::make_unique<SimulatedPlc>(settings.unit);
    plc->setBaud(paceBaud);
    plc->setPaceCommands(paceCommands);
    plc->setAnswerOnlyAtBaud(answerBaud);
    if (!plc->start())
        return QStringLiteral("cannot start the simulated PLC: ") + plc->errorText();
    path = plc->devicePath();
    return QString();
}
