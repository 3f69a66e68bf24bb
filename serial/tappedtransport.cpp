#include "serial/tappedtransport.h"

TappedTransport::TappedTransport(std::unique_ptr<Transport> line, TransportTap &tap)
    : line(std::move(line)), tap(tap)
{
}

bool TappedTransport::open(const Settings &settings)
{
    return line->open(settings);
}

bool TappedTransport::isConnected() const
{
    return line->isConnected();
}

bool TappedTransport::send(const QByteArray &frame)
{
    const bool whole = line->send(frame);
    tap.sent(line->portText(), frame, whole);
    return whole;
}

bool TappedTransport::take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes)
{
    const bool took = line->take(deadlineNs, end, bytes);
    if (took)
        tap.taken(line->portText(), *bytes);
    else if (!bytes->isEmpty())
        tap.dropped(line->portText(), *bytes);
    return took;
}

int TappedTransport::pendingInput() const
{
    return line->pendingInput();
}

bool TappedTransport::drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped)
{
    const bool silent = line->drain(quietNs, untilNs, dropped);
    if (!dropped->isEmpty())
        tap.dropped(line->portText(), *dropped);
    return silent;
}

void TappedTransport::close()
{
    line->close();
}

qint64 TappedTransport::charTimeNs() const
{
    return line->charTimeNs();
}

QString TappedTransport::portText() const
{
    return line->portText();
}

bool TappedTransport::identity(unsigned long long *device, long long *bornNs) const
{
    return line->identity(device, bornNs);
}

QString TappedTransport::failureText() const
{
    return line->failureText();
}

bool TappedTransport::unreachable() const
{
    return line->unreachable();
}
