#include "plugin/transportfactory.h"

std::unique_ptr<Transport> TransportFactory::open(const Transport::Settings &settings, const SerialMaker &makeSerial)
{
    if (makeSerial)
        return std::make_unique<PosixSerial>(makeSerial());
    return std::make_unique<PosixSerial>(settings);
}
