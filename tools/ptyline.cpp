#include "tools/ptyline.h"

#include "tools/failedcall.h"
#include "tools/ptypair.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long a hang-up waits for the client to read the bytes already sent;
// closing the master flushes whatever is still queued on the slave.
const int hangUpDrainMs = 500;
// A speed no client asks for; see resetSpeed().
const speed_t unusedSpeed = B50;

} // namespace

PtyLine::~PtyLine()
{
    close();
}

bool PtyLine::open()
{
    error.clear();
    clients = 0;
    clientSpeed = unusedSpeed;
    return openPty() && wakeUp.open(&error) && watchClients();
}

// Raw, at the speed no client asks for, and non-blocking on the master so
// that a client that stops reading cannot wedge stop().
bool PtyLine::openPty()
{
    const PtyPair pty = openPtyPair(PtyMode::Raw, O_NONBLOCK);
    if (!pty.isOpen()) {
        error = pty.error;
        return false;
    }
    masterFd = pty.master;
    slaveFd = pty.terminal;
    name = pty.path;
    if (!resetSpeed()) {
        error = failedCall("tcgetattr/tcsetattr");
        return false;
    }
    return true;
}

// A client that sets the line up and leaves without a command would
// otherwise leave its settings for the next one, whose identical set-up the
// pty then refuses.
bool PtyLine::watchClients()
{
    closeWatchFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (closeWatchFd < 0
        || inotify_add_watch(closeWatchFd, name.toLocal8Bit().constData(), IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)
               < 0) {
        error = failedCall("inotify");
        return false;
    }
    return true;
}

void PtyLine::close()
{
    for (int *fd : {&masterFd, &slaveFd, &closeWatchFd}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
    wakeUp.close();
}

QString PtyLine::path() const
{
    return name;
}

PtyLine::Ready PtyLine::wait(bool forInput, bool forRoom, long long untilNs)
{
    Ready ready;
    const short lineEvents = short((forInput ? POLLIN : 0) | (forRoom ? POLLOUT : 0));
    pollfd watched[3] = {{masterFd, lineEvents, 0}, {wakeUp.fd(), POLLIN, 0}, {closeWatchFd, POLLIN, 0}};
    const timespec left = timeLeft(untilNs);
    if (ppoll(watched, 3, untilNs < 0 ? nullptr : &left, nullptr) < 0) {
        ready.failed = errno != EINTR;
        return ready;
    }
    if (watched[1].revents) {
        wakeUp.clear();
        ready.woken = true;
    }
    ready.input = forInput && (watched[0].revents & POLLIN);
    if (!watched[2].revents)
        return ready;
    // The count that matters is the one after every event queued so far: a
    // client that opened meanwhile has its set-up, not the last one's.
    alignas(inotify_event) char events[4096];
    bool closed = false;
    ssize_t n;
    while ((n = read(closeWatchFd, events, sizeof events)) > 0) {
        for (ssize_t at = 0; at < n;) {
            const auto *event = reinterpret_cast<const inotify_event *>(events + at);
            if (event->mask & IN_OPEN)
                ++clients;
            if (event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) {
                --clients;
                closed = true;
            }
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    ready.clientsGone = closed && clients <= 0;
    if (ready.clientsGone) {
        clientSpeed = unusedSpeed;
        resetSpeed();
    }
    return ready;
}

bool PtyLine::take(QByteArray *into)
{
    char chunk[4096];
    const ssize_t n = read(masterFd, chunk, sizeof chunk);
    if (n > 0)
        into->append(chunk, int(n));
    return n >= 0 || errno == EAGAIN || errno == EINTR;
}

int PtyLine::put(const QByteArray &bytes)
{
    for (;;) {
        const ssize_t n = write(masterFd, bytes.constData(), size_t(bytes.size()));
        if (n >= 0)
            return int(n);
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

// Read before resetSpeed() takes the client's speed away again, while the
// client is still waiting for its answer.
bool PtyLine::heardAt(int baud)
{
    const bool heard = setTo(baud);
    resetSpeed();
    return heard;
}

// A pty forces 8 data bits and no parity, and on some kernels a tcsetattr
// that can change nothing else fails with EINVAL: a client setting up the
// same speed as the one before it would find the line unusable. So before
// each answer, while the client is still waiting for it, the speed goes back
// to one that nobody sets up; the pty's data flow ignores its speed.
bool PtyLine::resetSpeed()
{
    termios settings;
    if (tcgetattr(slaveFd, &settings) < 0)
        return false;
    if (cfgetospeed(&settings) == unusedSpeed)
        return true;
    cfsetospeed(&settings, unusedSpeed);
    cfsetispeed(&settings, unusedSpeed);
    return tcsetattr(slaveFd, TCSANOW, &settings) == 0;
}

// A line still at the unused speed has not been set up since the last
// answer: the same client is still there, at the speed it set up before.
bool PtyLine::setTo(int baud)
{
    if (baud == 0)
        return true;
    termios settings;
    if (tcgetattr(slaveFd, &settings) < 0)
        return false;
    if (cfgetospeed(&settings) != unusedSpeed)
        clientSpeed = cfgetospeed(&settings);
    const speed_t speed = clientSpeed;
    const struct {
        int baud;
        speed_t code;
    } speeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},     {9600, B9600},
                  {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}, {230400, B230400}};
    for (const auto &row : speeds) {
        if (row.baud == baud)
            return row.code == speed;
    }
    return false;
}

// Closing the master hangs the slave up for good, and the hang-up flushes
// what the client has not read yet; so give a reading client the chance to
// take the bytes first. Polling the slave also pushes bytes still in flight
// into its queue, so "not readable" really means "all read".
void PtyLine::hangUp()
{
    for (int waited = 0; waited < hangUpDrainMs; ++waited) {
        pollfd line = {slaveFd, POLLIN, 0};
        if (poll(&line, 1, 0) <= 0 || !(line.revents & POLLIN))
            break;
        if (!wakeUp.pauseUntil(nowNs() + 1000000LL))
            break;
    }
    ::close(masterFd);
    masterFd = -1;
    ::close(slaveFd);
    slaveFd = -1;
}
