#ifndef TESTS_SUPPORT_DEVICEONLINE_H
#define TESTS_SUPPORT_DEVICEONLINE_H

#include "host/hostrecords.h"

#include <QString>

// How the device's line is framed at 9600 baud.
enum class LineFraming {
    // The driver's default: 7 data bits, even parity, 2 stop bits.
    SevenEvenTwo,
    // 8 data bits, no parity, 2 stop bits: a pseudo-terminal always carries
    // eight bits without parity, and glibc may report a request for anything
    // else as an error on a later open, which a long run would meet.
    EightNoneTwo,
};

// A device as the host hands it to the plugin for a line served by a
// simulated PLC (unit 0) on port, without items. A null timeoutMs sets no
// time-out, so that the plugin's default holds.
LogList deviceOnLine(const QString &name, const QString &port, const QString &timeoutMs,
                     LineFraming framing = LineFraming::SevenEvenTwo);

#endif // TESTS_SUPPORT_DEVICEONLINE_H
