#include "tools/hostlink/ptyspeed.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const char ptyFolder[] = "/dev/pts/";
const speed_t unusedSpeed = B50;

} // namespace

void PtySpeed::forget(const QString &port)
{
    if (!port.startsWith(QLatin1String(ptyFolder)))
        return;
    const int fd = open(port.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    termios settings;
    if (tcgetattr(fd, &settings) == 0 && cfgetospeed(&settings) != unusedSpeed) {
        cfsetispeed(&settings, unusedSpeed);
        cfsetospeed(&settings, unusedSpeed);
        tcsetattr(fd, TCSANOW, &settings);
    }
    close(fd);
}
