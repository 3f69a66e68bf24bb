#ifndef TRANSPORTFACTORY_H
#define TRANSPORTFACTORY_H

#include "serial/posixserial.h"
#include "serial/transport.h"

#include <functional>
#include <memory>

// The one place a call's line comes from. The kind of transport is told by
// the port's text and each kind is made here, so that whoever talks to a
// unit (the plugin's cycles, the hostlink program's questions) reaches the
// same kinds in the same way. Every port names a serial device for now.
class TransportFactory
{
public:
    // Makes the serial device for a caller that sets one up in a way of its
    // own (the plugin, with its log lines around it).
    using SerialMaker = std::function<PosixSerial()>;

    // The transport for settings.port, opened with the settings; its
    // isConnected() and failureText() tell how that went. Never null.
    static std::unique_ptr<Transport> open(const Transport::Settings &settings,
                                           const SerialMaker &makeSerial = SerialMaker());
};

#endif // TRANSPORTFACTORY_H
