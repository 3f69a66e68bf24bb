#include "tools/hostlink/plcinfo.h"

#include "plugin/transportfactory.h"
#include "protocol/servicecommands.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One question; the answer's data, or empty with the reason in info.
QByteArray askFor(const char *header, HostlinkLine &line, HostlinkManager &protocol, int unit, PlcInfo *info)
{
    const QByteArray command = protocol.handler.encodeService(unit, header);
    QByteArray answer;
    QString endCode;
    const HostlinkLine::Exchange result = line.exchange(command, "Sending service command:", &answer, &endCode);
    if (!HostlinkLine::answered(result)) {
        info->deviceError = line.failureCause(false).deviceText(FailureCause::Beginning::Timeout);
        return QByteArray();
    }
    if (endCode != CommandHandler::normalCompletion()) {
        info->endCodeError = protocol.errorToString(endCode);
        return QByteArray();
    }
    return ServiceCommands::dataOf(line.lastFrame());
}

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

PlcInfo PlcInfo::ask(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs)
{
    PlcInfo info;
    const std::unique_ptr<Transport> transport =
        TransportFactory::open(transportSettings(port, line), TransportFactory::SerialMaker(),
                               TransportFactory::GoAhead(), logs);
    if (!transport->isConnected()) {
        // Worded as the plugin words it, for the same line.
        const bool named = TransportFactory::isNetworkPort(port);
        info.deviceError = FailureCause::unusableLineText(named ? transport->failureText() : QString());
        info.portProblem = transport->failureText();
        return info;
    }
    HostlinkManager protocol;
    LineRegistry::PortState state;
    state.name = transport->portText();
    QMap<QString, QString> properties = line.properties();
    HostlinkLine::Settings settings = DeviceSettings::lineSettings(properties, line.unit);
    // The port's state ends with the command, so a unit demoted would never
    // be skipped, only warned of.
    settings.demoteAfter = 0;
    HostlinkLine unitLine(*transport, protocol, state, settings, logs);

    const QByteArray model = askFor(ServiceCommands::ModelRead, unitLine, protocol, line.unit, &info);
    const QByteArray status = info.deviceError.isEmpty()
                                  ? askFor(ServiceCommands::StatusRead, unitLine, protocol, line.unit, &info)
                                  : QByteArray();
    info.modelCode = ServiceCommands::modelCode(model);
    info.modeBits = ServiceCommands::modeBits(status);
    info.message = ServiceCommands::message(status);
    unitLine.release(!info.deviceError.isEmpty());
    return info;
}

QString PlcInfo::text() const
{
    const QString none = QStringLiteral("-");
    QString out = QStringLiteral("model    ") +
                  (modelCode.isEmpty() ? none
                                       : ServiceCommands::modelName(modelCode) + QStringLiteral(" (code ") +
                                             QString::fromLatin1(modelCode) + QLatin1Char(')')) +
                  QLatin1Char('\n');
    out += QStringLiteral("mode     ") + (modeBits < 0 ? none : ServiceCommands::modeName(modeBits)) + QLatin1Char('\n');
    out += QStringLiteral("message  ") +
           (modeBits < 0 ? none : message.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(message)) +
           QLatin1Char('\n');
    if (!endCodeError.isEmpty())
        out += QStringLiteral("error:") + endCodeError + QLatin1Char('\n');
    return out;
}

QByteArray PlcInfo::json(const QString &line) const
{
    const auto textOrNull = [](bool known, const QString &text) {
        return known ? QJsonValue(text) : QJsonValue(QJsonValue::Null);
    };
    const QJsonObject document = {
        {QStringLiteral("command"), QStringLiteral("info")},
        {QStringLiteral("model"), textOrNull(!modelCode.isEmpty(), ServiceCommands::modelName(modelCode))},
        {QStringLiteral("modelCode"), textOrNull(!modelCode.isEmpty(), QString::fromLatin1(modelCode))},
        {QStringLiteral("mode"), textOrNull(modeBits >= 0, ServiceCommands::modeName(modeBits))},
        {QStringLiteral("message"), textOrNull(!message.isEmpty(), QString::fromLatin1(message))},
        {QStringLiteral("error"), textOrNull(!endCodeError.isEmpty(), endCodeError)},
        {QStringLiteral("deviceError"), textOrNull(!deviceError.isEmpty(), deviceError)},
        {QStringLiteral("line"), line}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
