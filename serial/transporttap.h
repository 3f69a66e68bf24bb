#ifndef TRANSPORTTAP_H
#define TRANSPORTTAP_H

#include <QByteArray>
#include <QString>

// Whoever watches what a line moves, for a person who wants to see the wire
// (hostlink --trace). Each call names the port as its user gave it and comes
// at once, on the thread that uses the line, after the bytes went or came;
// the line waits for it, so a tap keeps to little work. A tap that lines of
// several threads share keeps their calls apart itself.
class TransportTap
{
public:
    virtual ~TransportTap() = default;

    // A frame given to the line to send; whole is false when the send
    // failed, so that some or all of it may not have gone out.
    virtual void sent(const QString &port, const QByteArray &frame, bool whole) = 0;
    // A frame the line took, or a piece of a longer one.
    virtual void taken(const QString &port, const QByteArray &bytes) = 0;
    // What the line dropped unread while it waited for silence (late
    // answers, noise, the rest of a broken frame), and the beginning of a
    // frame whose end had not come by a take's deadline.
    virtual void dropped(const QString &port, const QByteArray &bytes) = 0;
};

#endif // TRANSPORTTAP_H
