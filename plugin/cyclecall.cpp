#include "plugin/cyclecall.h"

namespace {

// The catalogue's end code for a command that never reached the PLC.
const char NotSentEndCode[] = "ZZ";

} // namespace

const QString CycleCall::AddressKey = QStringLiteral("address");
const QString CycleCall::DataTypeKey = QStringLiteral("data_type");
const QString CycleCall::ValueKey = QStringLiteral("value");

CycleCall::CycleCall(Transport &transport, const HostlinkManager &manager, LineRegistry::PortState &port,
                     const HostlinkLine::Settings &settings, const HostlinkLine::Logs &logs)
    : transport(transport), protocol(manager), line(transport, protocol, port, settings, logs), log(logs.debug),
      unit(settings.unit), timeoutMs(settings.timeoutMs), sendDelayMs(settings.sendDelayMs)
{
}

// A frame that could not be sent whole marks its item, so that it never
// looks written or read; a time-out is only logged.
CycleCall::Outcome CycleCall::stopAfter(Exchange failed, Outcome stop, ItemInstancePlugin &item)
{
    if (failed == Exchange::NotSent)
        item.lastError = protocol.errorToString(QString::fromLatin1(NotSentEndCode));
    else
        logTimeout();
    return stop;
}

void CycleCall::reportPlcRefusal(const char *errorLine, const QString &address, const QString &endCode,
                                 ItemInstancePlugin &item)
{
    const QString text = protocol.errorToString(endCode);
    logPlcResponse();
    log(QLatin1String(errorLine) + address + QStringLiteral(" Res: ") + text);
    item.lastError = text;
}

void CycleCall::refuse(ItemInstancePlugin &item, int code)
{
    const QString text = protocol.errorToString(code);
    log(QStringLiteral("Error creating Host Link command: ") + text);
    item.lastError = text;
}

void CycleCall::refuse(ItemInstancePlugin &item, const CallItem &typed)
{
    if (typed.refusal.isEmpty()) {
        refuse(item, typed.typed);
        return;
    }
    log(QStringLiteral("Error creating Host Link command: ") + typed.refusal);
    item.lastError = typed.refusal;
}

// The answer as it came in, noise and all.
void CycleCall::logPlcResponse()
{
    log(QStringLiteral("Failed. PLC response: ") + QString::fromUtf8(line.lastReceived()));
}

void CycleCall::logTimeout()
{
    log(QStringLiteral("HostLink serial timeouted while waiting for read data. Timeout time: ") +
        QString::number(timeoutMs) + QStringLiteral("ms"));
}
