#include "tools/hostlink/hints.h"

#include "addressing/datatypes.h"
#include "plugin/transportfactory.h"
#include "protocol/errorcodes.h"
#include "protocol/hostlinkmanager.h"
#include "serial/posixserial.h"
#include "serial/tcpsocket.h"
#include "serial/uucplock.h"

#include <QStringList>

namespace {

// "Not executable in RUN mode": a PLC in RUN mode may refuse area writes,
// which MONITOR and PROGRAM mode allow.
const char runModeEndCode[] = "01";
// "An incorrect data area designation": for an EM item, a bank the CPU
// lacks, or a word past the end of a shorter bank.
const char missingAreaEndCode[] = "15";

struct CauseHint {
    FailureCause::Kind kind;
    const char *text;
    const char *network; // on a line behind a device server, where it differs; else nullptr
    bool lineSettings;   // about the line settings, which a server told them (rfc2217://) has as they are set here
};

// What each cause of a time-out points to, and the next step. {unit} is the
// unit number, {line} the line's settings ("9600 baud 7E2"), {baud} its
// speed alone, {port} the port, {timeout} the time-out in ms, {endCode} the
// PLC's end code with its text, {read} a command that reads back the items
// a write left unknown. A device server sets its serial line itself, so its
// hints point there, but for one that is told the line settings, whose line
// runs as a serial port here would.
const CauseHint causeHints[] = {
    {FailureCause::NotSent, "a command could not be sent whole: the port takes nothing more; check that the "
                            "adapter is still there and that no flow control holds the line, then try again",
     "a command could not be sent whole: the device server takes nothing more; check that it is still there and "
     "that no flow control holds its line, then try again", false},
    {FailureCause::Nothing, "no answer: check the unit number ({unit}) and the line settings ({line}), or let "
                            "'hostlink scan --port {port} --line' find them",
     "no answer: check the unit number ({unit}) and the serial settings of the device server's port (speed, "
     "parity, data and stop bits), which must be the unit's", true},
    {FailureCause::Damaged, "only damaged frames came back: check the baud rate, parity, data and stop bits "
                            "({line}) and the cable",
     "only damaged frames came back: check the baud rate, parity, data and stop bits set in the device server "
     "and the cable to the unit", true},
    {FailureCause::Misfits, "frames of another unit or for another command came back: check the unit number "
                            "({unit}) and that no other master or program shares the line", nullptr, false},
    {FailureCause::EndCode, "the PLC refused with end code {endCode}: see to what the code names, on the PLC (its "
                            "mode, its keyswitch) or on the line ({line}, the cable)", nullptr, false},
    {FailureCause::Unfinished, "an answer had not ended by the time-out: give a longer --timeout than {timeout} ms; "
                               "the wait allows for answers at {baud} baud, so check too that nothing on the line (a "
                               "converter, a modem) is slower",
     "an answer had not ended by the time-out: give a longer --timeout than {timeout} ms; the wait allows for answers "
     "at {baud} baud, so if the device server's serial line (set in the server) is slower, give its speed with "
     "--baud", true},
    {FailureCause::EchoOnly, "only the line's own echo came back: check the unit number ({unit}), that the unit is "
                             "powered and wired (RS-485 A/B), and the line settings ({line})", nullptr, false},
    {FailureCause::WriteUnconfirmed, "the write's acknowledgement was lost: the value may or may not be written; "
                                     "read it back with '{read}' before writing again", nullptr, false},
};

struct NetworkHint {
    TcpSocket::Failure failure;
    const char *text;
};

// What a device server's failure points to, and the next step; {port} is
// the port, {timeout} the time-out in ms. The server's own message is
// looked at for the one it gives a second client.
const NetworkHint networkHints[] = {
    {TcpSocket::Failure::HostNotFound, "the resolver does not know the host of {port}: check the device server's "
                                       "name, or give its numeric address, which needs no resolver"},
    {TcpSocket::Failure::Refused, "nothing takes connections at {port}: check the device server's address and port, "
                                  "and that the port is in TCP server mode (ser2net: a raw accepter on it)"},
    {TcpSocket::Failure::NoRoute, "the host of {port} cannot be reached: check the device server's address, that it "
                                  "is powered and on the network, and this machine's route to it"},
    {TcpSocket::Failure::ConnectTimedOut, "the device server at {port} did not answer the connection within "
                                          "{timeout} ms: check its address and that it is on the network; a firewall "
                                          "may drop the connection"},
    {TcpSocket::Failure::Closed, "the device server ended the connection in the call; the next call connects again. "
                                 "If it keeps doing so, check its inactivity time-out and that no other client takes "
                                 "its port over"},
    {TcpSocket::Failure::Reset, "the device server reset the connection in the call; the next call connects again. "
                                "If it keeps doing so, check that it is not restarting and that no other client takes "
                                "its port over"},
    {TcpSocket::Failure::ClosedSaying, "the device server turned the connection away with a message of its own: see "
                                       "to what it says, then try again"},
};
// Another program of this machine holds the port's lock file; {cause}
// names it.
const char LockedHint[] = "{port}: {cause}; try again once it is done, or give a longer --timeout than {timeout} ms "
                          "to wait for it";
const char InUseWords[] = "in use";
const char InUseHint[] = "another client holds the device server's port, which serves one client at a time: end "
                         "that client's connection, then try again";

QString lineText(const LineSettings &line)
{
    return QStringLiteral("%1 baud %2").arg(line.baud()).arg(line.format());
}

// The read of the items whose fate the call left open, at the call's
// settings, its orders of words and bytes too, which its values were
// written in; those that are the program's defaults are left out.
QString readCommand(const CallResult &result, const LineSettings &line)
{
    QStringList labels = line.options(DeviceSettings::Offered::Values);
    for (const CallResult::Item &item : result.items) {
        if (item.state == CallResult::Unknown || item.error == FailureCause::unconfirmedWriteText())
            labels << item.label;
    }
    return Hints::command(QStringLiteral("read"), line, labels);
}

} // namespace

QString Hints::runMode(const CallResult &write, const LineSettings &line)
{
    HostlinkManager manager;
    const QString refusal = manager.errorToString(QLatin1String(runModeEndCode));
    for (const CallResult::Item &item : write.items) {
        if (item.state == CallResult::Failed && item.error == refusal)
            return QStringLiteral("the PLC is in RUN mode, in which it refuses writes: writes need MONITOR or "
                                  "PROGRAM mode. '%1' changes it to MONITOR, in which the program runs on and "
                                  "takes writes; a mode change changes what the machine does, so make it only "
                                  "when that is safe")
                .arg(command(QStringLiteral("mode"), line, {QStringLiteral("monitor")}));
    }
    return QString();
}

QString Hints::missingBank(const CallResult &result)
{
    HostlinkManager manager;
    const QString refusal = manager.errorToString(QLatin1String(missingAreaEndCode));
    for (const CallResult::Item &item : result.items) {
        // Judged as a word: the bank is the address's, whatever the type.
        PlcItem em;
        if (item.state != CallResult::Failed || item.error != refusal ||
            manager.fieldsHandler.describeItem(item.address, QString(), Word, 0, &em) != Ok ||
            em.bank == PlcItem::noBank)
            continue;
        return QStringLiteral("the PLC has no EM bank %1, or no word %2 in it (%3): CS/CJ CPUs have banks 0 to C, "
                              "some newer ones more; check which banks the CPU has")
            .arg(QString::number(em.bank, 16).toUpper())
            .arg(em.word)
            .arg(item.address);
    }
    return QString();
}

QString Hints::command(const QString &name, const LineSettings &line, const QStringList &arguments)
{
    const QStringList words = QStringList{QStringLiteral("hostlink"), name} +
                              line.options(DeviceSettings::Offered::Port) +
                              QStringList{QStringLiteral("--unit"), QString::number(line.unit)} +
                              line.options(DeviceSettings::Offered::LineFormat) +
                              line.options(DeviceSettings::Offered::PortMode) + arguments;
    return words.join(QLatin1Char(' '));
}

QString Hints::endCodeText(const QString &endCode)
{
    ErrorCodes catalogue;
    const QString text = catalogue.getPlcError(endCode);
    return text.isEmpty() ? endCode : endCode + QStringLiteral(" (") + text + QLatin1Char(')');
}

QString Hints::timedOut(const CallResult &result, const LineSettings &line)
{
    FailureCause cause;
    if (!result.timedOut(&cause))
        return QString();
    if (cause.kind == FailureCause::LineGone)
        return lineGone(result, line, cause.how);
    const bool network = TransportFactory::isNetworkPort(line.port());
    const bool told = TransportFactory::serverTakesLineSettings(line.port());
    for (const CauseHint &row : causeHints) {
        if (row.kind != cause.kind)
            continue;
        const bool serverText = network && row.network && !(told && row.lineSettings);
        QString text = QLatin1String(serverText ? row.network : row.text);
        text.replace(QStringLiteral("{unit}"), QString::number(line.unit))
            .replace(QStringLiteral("{line}"), lineText(line))
            .replace(QStringLiteral("{baud}"), QString::number(line.baud()))
            .replace(QStringLiteral("{port}"), line.port())
            .replace(QStringLiteral("{timeout}"), QString::number(line.timeoutMs()));
        if (cause.kind == FailureCause::EndCode)
            text.replace(QStringLiteral("{endCode}"), endCodeText(cause.endCode));
        if (cause.kind == FailureCause::WriteUnconfirmed)
            text.replace(QStringLiteral("{read}"), readCommand(result, line));
        if (cause.kind == FailureCause::Unfinished)
            text += readBack(result, line);
        return text;
    }
    return QString();
}

// How the line went points to the next step; a write it left unknown is
// read back before it is written again.
QString Hints::lineGone(const CallResult &result, const LineSettings &line, const QString &how)
{
    return networkPort(how, line) + readBack(result, line);
}

// For a cause that names something else before the write it left unknown:
// the read that tells what became of it, to go after that cause's advice;
// empty when no write was left so.
QString Hints::readBack(const CallResult &result, const LineSettings &line)
{
    for (const CallResult::Item &item : result.items) {
        if (item.error == FailureCause::unconfirmedWriteText())
            return QStringLiteral("; a write may or may not be done: read it back with '%1' before writing again")
                .arg(readCommand(result, line));
    }
    return QString();
}

QString Hints::networkPort(const QString &cause, const LineSettings &line)
{
    if (UucpLock::isBusyText(cause)) {
        return QString::fromLatin1(LockedHint)
            .replace(QStringLiteral("{port}"), line.port())
            .replace(QStringLiteral("{cause}"), cause)
            .replace(QStringLiteral("{timeout}"), QString::number(line.timeoutMs()));
    }
    const TcpSocket::Failure failure = TcpSocket::failureIn(cause);
    if (failure == TcpSocket::Failure::ClosedSaying && cause.contains(QLatin1String(InUseWords)))
        return QLatin1String(InUseHint);
    for (const NetworkHint &row : networkHints) {
        if (row.failure != failure)
            continue;
        return QString::fromLatin1(row.text)
            .replace(QStringLiteral("{port}"), line.port())
            .replace(QStringLiteral("{timeout}"), QString::number(line.timeoutMs()));
    }
    return QString();
}

QString Hints::nothingFound(const LineSettings &line, bool everyLine)
{
    if (TransportFactory::serverSetsLine(line.port())) {
        return QStringLiteral("check the unit numbers ('--units 0-99' tries them all), that the PLC's port is set to "
                              "Host Link, and the serial settings of the device server's port, which must be the "
                              "unit's");
    }
    if (!everyLine) {
        return QStringLiteral("check the unit numbers and the line settings, or let 'hostlink scan --port %1 "
                              "--line' try the other common line settings")
            .arg(line.port());
    }
    return QStringLiteral("check the wiring, that the PLC's port is set to Host Link, and the unit numbers "
                          "('--units 0-99' tries them all)");
}

QString Hints::lateAnswers(const LineSettings &line)
{
    return QStringLiteral("a unit that answers only after the probe's time-out is there, but slow: give a longer "
                          "--timeout than %1 ms, to scan as to read, write and watch")
        .arg(line.timeoutMs());
}

QString Hints::portGone(const LineSettings &line)
{
    return QStringLiteral("%1: the device file is gone (the adapter unplugged?); watching on, to read again once "
                          "it is back")
        .arg(PosixSerial::devicePath(line.port()));
}
