#include "tools/hostlink/plcinfo.h"

#include "tools/hostlink/serviceline.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Model codes as the makers' command references give them.
struct ModelRow {
    const char *code;
    const char *name;
};

const ModelRow models[] = {
    {"01", "C250"},
    {"02", "C500"},
    {"03", "C120/C50"},
    {"09", "C250F"},
    {"0A", "C500F"},
    {"0B", "C120F"},
    {"0E", "C2000"},
    {"10", "C1000H"},
    {"11", "C2000H/CQM1/CPM1 (also CPM2A, CPM2C, SRM1)"},
    {"12", "C20H/C28H/C40H, C200H, C200HS, C200HX/HG/HE"},
    {"20", "CV500"},
    {"21", "CV1000"},
    {"22", "CV2000"},
    {"30", "CS/CJ"},
    {"40", "CVM1-CPU01"},
    {"41", "CVM1-CPU11"},
    {"42", "CVM1-CPU21"},
};

// The modes by bits 9-8 of the status; the set-mode command SC numbers them
// otherwise (00 PROGRAM, 02 MONITOR, 03 RUN).
const char *const modes[] = {"PROGRAM", nullptr, "RUN", "MONITOR"};

const int ModelDigits = 2;
const int StatusDigits = 4;
const int MessageChars = 16;
const int ModeShift = 8;

} // namespace

PlcInfo PlcInfo::ask(const QString &port, const LineSettings &line, const HostlinkLine::Logs &logs,
                     TransportTap *tap)
{
    ServiceLine unit(port, line, logs, tap);
    const QByteArray model = unit.ask("MM");
    const QByteArray status = unit.ask("MS");
    PlcInfo info;
    if (model.size() >= ModelDigits)
        info.modelCode = model.left(ModelDigits);
    info.modeBits = modeBitsOf(status);
    info.message = status.mid(StatusDigits, MessageChars).trimmed();
    info.deviceError = unit.deviceError();
    info.portProblem = unit.portProblem();
    info.endCodeError = unit.endCodeError();
    return info;
}

int PlcInfo::modeBitsOf(const QByteArray &status)
{
    bool ok = false;
    const int word = status.left(StatusDigits).toInt(&ok, 16);
    return ok && status.size() >= StatusDigits ? (word >> ModeShift) & 3 : -1;
}

QString PlcInfo::modelName(const QByteArray &code)
{
    for (const ModelRow &row : models) {
        if (code == row.code)
            return QLatin1String(row.name);
    }
    return QString::fromLatin1(code);
}

QString PlcInfo::modeName(int bits)
{
    if (bits < 0 || bits > 3)
        return QString();
    if (modes[bits])
        return QLatin1String(modes[bits]);
    return QStringLiteral("unknown (bits %1%2)").arg(bits >> 1).arg(bits & 1);
}

QString PlcInfo::text() const
{
    const QString none = QStringLiteral("-");
    QString out = QStringLiteral("model    ") +
                  (modelCode.isEmpty() ? none
                                       : modelName(modelCode) + QStringLiteral(" (code ") +
                                             QString::fromLatin1(modelCode) + QLatin1Char(')')) +
                  QLatin1Char('\n');
    out += QStringLiteral("mode     ") + (modeBits < 0 ? none : modeName(modeBits)) + QLatin1Char('\n');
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
        {QStringLiteral("model"), textOrNull(!modelCode.isEmpty(), modelName(modelCode))},
        {QStringLiteral("modelCode"), textOrNull(!modelCode.isEmpty(), QString::fromLatin1(modelCode))},
        {QStringLiteral("mode"), textOrNull(modeBits >= 0, modeName(modeBits))},
        {QStringLiteral("message"), textOrNull(!message.isEmpty(), QString::fromLatin1(message))},
        {QStringLiteral("error"), textOrNull(!endCodeError.isEmpty(), endCodeError)},
        {QStringLiteral("deviceError"), textOrNull(!deviceError.isEmpty(), deviceError)},
        {QStringLiteral("line"), line}};
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}
