#include "serial/transport.h"

#include <ctime>

Transport::~Transport() = default;

qint64 Transport::clockNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}
