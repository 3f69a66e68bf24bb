#include "tools/plclineend.h"

#include <algorithm>

long long PlcLineEnd::nowNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000000000LL + now.tv_nsec;
}

timespec PlcLineEnd::timeLeft(long long untilNs)
{
    const long long ns = std::max(0LL, untilNs - nowNs());
    return timespec{time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
}
