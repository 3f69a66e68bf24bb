#ifndef TESTS_SERIAL_REQUESTEDSETTINGS_H
#define TESTS_SERIAL_REQUESTEDSETTINGS_H

#include <termios.h>

// A pseudo-terminal forces eight data bits and no parity whatever it is
// asked, so for those fields the tests look at what the port asked for: the
// test binary is linked with tcsetattr wrapped, and the wrapper keeps a copy
// of the last request before passing it on.
struct RequestedSettings {
    int calls = 0;
    int fd = -1;
    int actions = -1;
    termios settings = {};
};

RequestedSettings &lastRequestedSettings();

#endif // TESTS_SERIAL_REQUESTEDSETTINGS_H
