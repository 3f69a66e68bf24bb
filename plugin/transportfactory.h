#ifndef TRANSPORTFACTORY_H
#define TRANSPORTFACTORY_H

#include "serial/posixserial.h"
#include "serial/transport.h"
#include "serial/transporttap.h"

#include <functional>
#include <memory>

// The one place a call's line comes from. The kind of transport is told by
// the port's text and each kind is made here, so that whoever talks to a
// unit (the plugin's cycles, the hostlink program's questions) reaches the
// same kinds in the same way: a port text that begins with "socket://", in
// any case, is a serial line behind a device server over raw TCP (TcpLine),
// one that begins with "rfc2217://" such a line whose server is told the
// device's line settings over Telnet (Rfc2217Line); every other names a
// serial device (PosixSerial).
class TransportFactory
{
public:
    // Makes the serial device for a caller that sets one up in a way of its
    // own (the plugin, with its log lines around it).
    using SerialMaker = std::function<PosixSerial()>;
    // Asked of a line that can be known before it waits on its far end (a
    // network port, once its host has resolved: identity() answers) whether
    // to connect it. False leaves it unconnected with no failure of its
    // own, for a caller that has no use for the line (its unit skipped).
    using GoAhead = std::function<bool(Transport &located)>;

    // The transport for settings.port, opened with the settings; its
    // isConnected() and failureText() tell how that went. Never null. What
    // a line finds while it opens (a server's answers to the line settings)
    // goes to logs. With a tap, the line tells it what it moves from then
    // on; without one, the line is the kind's own, with nothing between.
    static std::unique_ptr<Transport> open(const Transport::Settings &settings,
                                           const SerialMaker &makeSerial = SerialMaker(),
                                           const GoAhead &goAhead = GoAhead(),
                                           const Transport::Logs &logs = Transport::Logs(),
                                           TransportTap *tap = nullptr);
    // Whether the port text names a line reached over the network, which
    // has no device file of this machine behind it.
    static bool isNetworkPort(const QString &port);
    // Whether the port text names a line whose server is told the device's
    // line settings, so that they are the far line's as on a serial port.
    static bool serverTakesLineSettings(const QString &port);
    // Whether the port text names a line whose settings are set in its
    // server alone (socket://), out of this machine's reach.
    static bool serverSetsLine(const QString &port);
};

#endif // TRANSPORTFACTORY_H
