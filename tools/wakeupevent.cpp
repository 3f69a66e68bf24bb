#include "tools/wakeupevent.h"

#include "tools/plclineend.h"

#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

WakeUpEvent::~WakeUpEvent()
{
    close();
}

bool WakeUpEvent::open(QString *error)
{
    close();
    event = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (event >= 0)
        return true;
    *error = QStringLiteral("eventfd: ") + QString::fromLocal8Bit(strerror(errno));
    return false;
}

void WakeUpEvent::close()
{
    if (event >= 0)
        ::close(event);
    event = -1;
}

void WakeUpEvent::raise()
{
    const quint64 one = 1;
    if (write(event, &one, sizeof one) < 0) {
        // An eventfd write fails only when the counter is full, and then it
        // is readable anyway.
    }
}

void WakeUpEvent::clear()
{
    quint64 count;
    if (read(event, &count, sizeof count) < 0) {
        // Already emptied by another wake-up.
    }
}

bool WakeUpEvent::pauseUntil(long long deadlineNs) const
{
    pollfd woken = {event, POLLIN, 0};
    for (;;) {
        if (deadlineNs <= PlcLineEnd::nowNs())
            return true;
        const timespec left = PlcLineEnd::timeLeft(deadlineNs);
        const int r = ppoll(&woken, 1, &left, nullptr);
        if (r > 0 || (r < 0 && errno != EINTR))
            return false;
    }
}
