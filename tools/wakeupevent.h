#ifndef WAKEUPEVENT_H
#define WAKEUPEVENT_H

#include <QString>

// What cuts a line end's wait short from another thread: an eventfd that
// the wait polls beside the line's own descriptors.
class WakeUpEvent
{
public:
    WakeUpEvent() = default;
    ~WakeUpEvent();
    WakeUpEvent(const WakeUpEvent &) = delete;
    WakeUpEvent &operator=(const WakeUpEvent &) = delete;

    // false and *error on failure.
    bool open(QString *error);
    void close();
    // For a poll: readable once raise() was called.
    int fd() const { return event; }
    // From any thread.
    void raise();
    // Takes a wake-up a poll has seen, so the next poll waits again.
    void clear();
    // Waits until deadlineNs (CLOCK_MONOTONIC); false when raise() cut the
    // wait short.
    bool pauseUntil(long long deadlineNs) const;

private:
    int event = -1;
};

#endif // WAKEUPEVENT_H
