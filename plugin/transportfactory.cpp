#include "plugin/transportfactory.h"

#include "serial/tcpline.h"

std::unique_ptr<Transport> TransportFactory::open(const Transport::Settings &settings, const SerialMaker &makeSerial,
                                                  const GoAhead &goAhead)
{
    if (isNetworkPort(settings.port)) {
        auto line = std::make_unique<TcpLine>();
        if (line->locate(settings) && (!goAhead || goAhead(*line)))
            line->connect();
        return line;
    }
    if (makeSerial)
        return std::make_unique<PosixSerial>(makeSerial());
    return std::make_unique<PosixSerial>(settings);
}

bool TransportFactory::isNetworkPort(const QString &port)
{
    return TcpLine::takesPort(port);
}
