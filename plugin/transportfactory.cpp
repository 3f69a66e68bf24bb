#include "plugin/transportfactory.h"

#include "serial/rfc2217line.h"
#include "serial/tappedtransport.h"
#include "serial/tcpline.h"

namespace {

std::unique_ptr<Transport> openKind(const Transport::Settings &settings,
                                    const TransportFactory::SerialMaker &makeSerial,
                                    const TransportFactory::GoAhead &goAhead, const Transport::Logs &logs)
{
    if (TransportFactory::isNetworkPort(settings.port)) {
        std::unique_ptr<TcpLine> line;
        if (Rfc2217Line::takesPort(settings.port))
            line = std::make_unique<Rfc2217Line>(logs);
        else
            line = std::make_unique<TcpLine>(logs);
        if (line->locate(settings) && (!goAhead || goAhead(*line)))
            line->connect();
        return line;
    }
    if (makeSerial)
        return std::make_unique<PosixSerial>(makeSerial());
    return std::make_unique<PosixSerial>(settings);
}

} // namespace

std::unique_ptr<Transport> TransportFactory::open(const Transport::Settings &settings, const SerialMaker &makeSerial,
                                                  const GoAhead &goAhead, const Transport::Logs &logs,
                                                  TransportTap *tap)
{
    std::unique_ptr<Transport> line = openKind(settings, makeSerial, goAhead, logs);
    if (!tap)
        return line;
    return std::make_unique<TappedTransport>(std::move(line), *tap);
}

bool TransportFactory::isNetworkPort(const QString &port)
{
    return TcpLine::takesPort(port) || Rfc2217Line::takesPort(port);
}

bool TransportFactory::serverTakesLineSettings(const QString &port)
{
    return Rfc2217Line::takesPort(port);
}

bool TransportFactory::serverSetsLine(const QString &port)
{
    return isNetworkPort(port) && !serverTakesLineSettings(port);
}
