#ifndef PTYSPEED_H
#define PTYSPEED_H

#include <QString>

// A pseudo-terminal keeps neither data bits nor parity, and on some kernels
// a tcsetattr that then changes nothing fails with EINVAL: the plugin,
// setting up a simulated PLC's line once more with the settings of its last
// call, would find it unusable. The simulated PLC moves the speed away when
// a command comes, but a call that sent nothing (an item refused before
// sending) leaves it set. So before each call, a port that is a
// pseudo-terminal gets a speed that nobody sets up; its data flow ignores
// the speed. A real serial port is never touched.
class PtySpeed
{
public:
    static void forget(const QString &port);
};

#endif // PTYSPEED_H
