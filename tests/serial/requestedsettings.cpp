#include "requestedsettings.h"

extern "C" int __real_tcsetattr(int fd, int actions, const termios *settings);

RequestedSettings &lastRequestedSettings()
{
    static RequestedSettings last;
    return last;
}

extern "C" int __wrap_tcsetattr(int fd, int actions, const termios *settings)
{
    RequestedSettings &last = lastRequestedSettings();
    ++last.calls;
    last.fd = fd;
    last.actions = actions;
    last.settings = *settings;
    return __real_tcsetattr(fd, actions, settings);
}
