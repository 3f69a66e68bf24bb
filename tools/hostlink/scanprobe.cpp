#include "tools/hostlink/scanprobe.h"

namespace {

const char probeItem[] = "DM0:word";

} // namespace

ScanProbe::ScanProbe()
{
    probe.parse(QLatin1String(probeItem), ItemArgument::ToRead);
}

bool ScanProbe::answeredBy(const QByteArray &frame, int unit, QString *value)
{
    QByteArray command;
    protocol.mkReadCmd(unit, probe.address, &command, probe.dataType);
    QByteArray data = frame;
    QString endCode;
    if (protocol.takeAnswer(command, &data, &endCode) != HostlinkManager::AnswerKind::Answer ||
        endCode != CommandHandler::normalCompletion())
        return false;
    *value = protocol.formatResponse(data, QString::number(probe.dataType), probe.address);
    return true;
}
