#include "tools/hostlink/plcinfo.h"

#include "protocol/servicecommands.h"
#include "tools/hostlink/serviceline.h"

#include <QJsonDocument>
#include <QJsonObject>

PlcInfo PlcInfo::ask(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs,
                     TransportTap *tap)
{
    ServiceLine unit(port, line, logs, tap);
    const QByteArray model = unit.ask(ServiceCommands::ModelRead);
    const QByteArray status = unit.ask(ServiceCommands::StatusRead);
    PlcInfo info;
    info.modelCode = ServiceCommands::modelCode(model);
    info.modeBits = ServiceCommands::modeBits(status);
    info.message = ServiceCommands::message(status);
    info.deviceError = unit.deviceError();
    info.portProblem = unit.portProblem();
    info.endCodeError = unit.endCodeError();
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
