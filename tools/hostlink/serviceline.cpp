#include "tools/hostlink/serviceline.h"

#include "plugin/transportfactory.h"
#include "protocol/servicecommands.h"

namespace {

// The line's settings on port, which may be the trace tap's rather than
// the line's own.
Transport::Settings transportSettings(const QString &port, const LineSettings &line)
{
    QMap<QString, QString> properties = line.properties();
    Transport::Settings settings = DeviceSettings::transportSettings(properties);
    settings.port = port;
    return settings;
}

} // namespace

ServiceLine::ServiceLine(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs,
                         TransportTap *tap)
    : transport(TransportFactory::open(transportSettings(port, line), TransportFactory::SerialMaker(),
                                       TransportFactory::GoAhead(), logs, tap)),
      unit(line.unit)
{
    if (!transport->isConnected()) {
        // Worded as the plugin words it, for the same line.
        const bool named = TransportFactory::isNetworkPort(port);
        device = FailureCause::unusableLineText(named ? transport->failureText() : QString());
        problem = transport->failureText();
        return;
    }
    state.name = transport->portText();
    QMap<QString, QString> properties = line.properties();
    HostlinkLine::Settings settings = DeviceSettings::lineSettings(properties, line.unit);
    // The port's state ends with the session, so a unit demoted would never
    // be skipped, only warned of.
    settings.demoteAfter = 0;
    unitLine = std::make_unique<HostlinkLine>(*transport, protocol, state, settings, logs);
}

ServiceLine::~ServiceLine()
{
    if (unitLine)
        unitLine->release(!device.isEmpty());
}

QByteArray ServiceLine::ask(const char *header, const QByteArray &parameters)
{
    if (!device.isEmpty())
        return QByteArray();
    const QByteArray command = protocol.handler.encodeService(unit, header, parameters);
    QByteArray answer;
    QString code;
    const HostlinkLine::Exchange result = unitLine->exchange(command, "Sending service command:", &answer, &code);
    if (!HostlinkLine::answered(result)) {
        device = unitLine->failureCause(false).deviceText(FailureCause::Beginning::Timeout);
        return QByteArray();
    }
    if (code != CommandHandler::normalCompletion()) {
        refusal = code;
        refusalText = protocol.errorToString(code);
        return QByteArray();
    }
    return ServiceCommands::dataOf(unitLine->lastFrame());
}
