#ifndef TAPPEDTRANSPORT_H
#define TAPPEDTRANSPORT_H

#include "serial/transport.h"
#include "serial/transporttap.h"

#include <memory>

// A line of any kind that tells a tap what it sends, takes and drops, and
// otherwise is the line itself: its lock, its settings, its waits and its
// failures are the line's own, so that a watched line behaves as one that
// is not watched.
class TappedTransport : public Transport
{
public:
    TappedTransport(std::unique_ptr<Transport> line, TransportTap &tap);

    bool open(const Settings &settings) override;
    bool isConnected() const override;
    bool send(const QByteArray &frame) override;
    bool take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes) override;
    int pendingInput() const override;
    bool drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped) override;
    void close() override;
    qint64 charTimeNs() const override;
    QString portText() const override;
    bool identity(unsigned long long *device, long long *bornNs) const override;
    QString failureText() const override;
    bool unreachable() const override;

private:
    std::unique_ptr<Transport> line;
    TransportTap &tap;
};

#endif // TAPPEDTRANSPORT_H
