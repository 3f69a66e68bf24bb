#ifndef TESTS_SUPPORT_LATENCYRELAY_H
#define TESTS_SUPPORT_LATENCYRELAY_H

#include "tests/support/pseudoterminal.h"

#include <QString>

#include <atomic>
#include <thread>

// A line with a delay in it both ways, as a USB adapter that hands bytes
// over in 16 ms frames, or a device server across a network: the driver
// opens devicePath(), and every byte reaches the far end (a simulated PLC's
// pty) delayMs after it was sent, and back the same.
class LatencyRelay
{
public:
    LatencyRelay() = default;
    ~LatencyRelay();
    LatencyRelay(const LatencyRelay &) = delete;
    LatencyRelay &operator=(const LatencyRelay &) = delete;

    bool start(const QString &farEnd, int delayMs);
    void stop();
    QString devicePath() const { return near.terminalPath(); }
    QString errorText() const { return error; }

private:
    void relay();

    PseudoTerminal near;
    int far = -1;
    int delayMs = 0;
    QString error;
    std::atomic<bool> stopping{false};
    std::thread worker;
};

#endif // TESTS_SUPPORT_LATENCYRELAY_H
