#include "serial/transport.h"

#include <ctime>

Transport::~Transport() = default;

bool Transport::unreachable() const
{
    return false;
}

qint64 Transport::clockNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

qint64 Transport::characterNs(int baud, int dataBits, bool parity, int stopBits)
{
    if (baud <= 0)
        return 0;
    const int bits = 1 + dataBits + (parity ? 1 : 0) + stopBits;
    return qint64(bits) * 1000000000 / baud;
}

int Transport::dataBitsFor(int dataBits)
{
    return dataBits >= 5 && dataBits <= 8 ? dataBits : 7;
}
