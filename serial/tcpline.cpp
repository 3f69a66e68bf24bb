#include "serial/tcpline.h"

#include <cstring>

namespace {

const QLatin1String Scheme("socket://");
const QLatin1String SchemeEnd("://");
const QString Rs485Refusal = QStringLiteral("RS-485 mode is for a serial port of this machine: a device server "
                                            "drives its own line; set RS-485 there and leave it off here");

const qint64 NsPerMs = 1000000;

// Which numbers identity() gives: the top bit set, which no device number of
// a serial port or file has; the next for IPv6.
const unsigned long long NetworkLine = 1ULL << 63;
const unsigned long long Ipv6Line = 1ULL << 62;

// FNV-1a over the address and the port, from basis.
unsigned long long hashOf(const QByteArray &address, quint16 port, unsigned long long basis)
{
    unsigned long long hash = basis;
    const auto mix = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 1099511628211ULL;
    };
    for (char byte : address)
        mix(static_cast<unsigned char>(byte));
    mix(static_cast<unsigned char>(port >> 8));
    mix(static_cast<unsigned char>(port & 0xFF));
    return hash;
}

} // namespace

bool TcpLine::takesPort(const QString &port)
{
    return port.startsWith(Scheme, Qt::CaseInsensitive);
}

TcpLine::TcpLine(const Logs &logs) : lineLogs(logs)
{
}

bool TcpLine::open(const Settings &settings)
{
    return locate(settings) && connect();
}

bool TcpLine::locate(const Settings &settings)
{
    close();
    cutter.clear();
    refusal.clear();
    lockFailure.clear();
    portName = settings.port;
    timeoutMs = settings.timeoutMs;
    charNs = Transport::characterNs(settings.baudrate, Transport::dataBitsFor(settings.dataBits),
                                    settings.parity != 'N', settings.stopBits == 2 ? 2 : 1);
    QString host;
    quint16 port = 0;
    QString why;
    if (!TcpSocket::splitHostPort(portName.mid(portName.indexOf(SchemeEnd) + SchemeEnd.size()), &host, &port, &why)) {
        refusal = portName + QStringLiteral(": ") + why;
        return false;
    }
    if (settings.rs485) {
        refusal = Rs485Refusal;
        return false;
    }
    return socket.resolve(host, port);
}

bool TcpLine::connect()
{
    if (!refusal.isEmpty() || !lockPort())
        return false;
    if (reach())
        return true;
    lock.release();
    return false;
}

bool TcpLine::reach()
{
    return socket.connectResolved(clockNs() + qint64(timeoutMs) * NsPerMs);
}

// By the address the host resolved to first, as the line is known. A lock
// folder that cannot be written leaves the port unheld, as it leaves a
// serial port held with flock alone.
bool TcpLine::lockPort()
{
    lockFailure.clear();
    switch (lock.take(socket.address(), socket.port(), clockNs() + qint64(timeoutMs) * NsPerMs)) {
    case NetworkLock::Outcome::Taken:
        return true;
    case NetworkLock::Outcome::NoFolder:
        if (!lock.note.isEmpty() && lineLogs.debug)
            lineLogs.debug(lock.note);
        return true;
    case NetworkLock::Outcome::Busy:
    case NetworkLock::Outcome::Failed:
        break;
    }
    lockFailure = lock.errorText;
    return false;
}

bool TcpLine::isConnected() const
{
    return socket.isOpen();
}

bool TcpLine::send(const QByteArray &frame)
{
    return socket.sendAll(frame.constData(), int(frame.size()), clockNs() + qint64(timeoutMs) * NsPerMs);
}

bool TcpLine::take(qint64 deadlineNs, FrameEnd end, QByteArray *bytes)
{
    return cutter.take(end, bytes,
                       [this, deadlineNs](char *into, int room) { return receiveSome(into, room, deadlineNs); });
}

int TcpLine::pendingInput() const
{
    const int waiting = socket.pendingBytes();
    if (waiting < 0)
        return cutter.keptCount() == 0 ? -1 : cutter.keptCount();
    return waiting + cutter.keptCount();
}

bool TcpLine::drain(qint64 quietNs, qint64 untilNs, QByteArray *dropped)
{
    return cutter.dropUntilQuiet(quietNs, untilNs, dropped, [this](char *into, int room, qint64 deadlineNs) {
        return receiveSome(into, room, deadlineNs);
    });
}

int TcpLine::receiveSome(char *into, int room, qint64 deadlineNs)
{
    return socket.receive(into, room, deadlineNs);
}

void TcpLine::close()
{
    socket.close();
    lock.release();
}

bool TcpLine::identity(unsigned long long *device, long long *bornNs) const
{
    const QByteArray address = socket.address();
    if (!refusal.isEmpty() || address.isEmpty())
        return false;
    const quint16 port = socket.port();
    if (address.size() == 4) {
        quint32 v4 = 0;
        memcpy(&v4, address.constData(), sizeof v4);
        *device = NetworkLine | (static_cast<unsigned long long>(v4) << 16) | port;
        *bornNs = 0;
        return true;
    }
    // Two hashes of one address: two servers are taken for one only when
    // both agree.
    *device = NetworkLine | Ipv6Line | (hashOf(address, port, 14695981039346656037ULL) & (Ipv6Line - 1));
    *bornNs = static_cast<long long>(hashOf(address, port, 0x84222325CBF29CE4ULL) >> 1);
    return true;
}

QString TcpLine::failureText() const
{
    if (!refusal.isEmpty())
        return refusal;
    return lockFailure.isEmpty() ? socket.failureText() : lockFailure;
}

// A refusal, a connect not answered, or no route: the server is not there
// for this call, as a unit that does not answer is not.
bool TcpLine::unreachable() const
{
    const TcpSocket::Failure failure = socket.failure();
    return refusal.isEmpty() && !socket.isOpen() &&
           (failure == TcpSocket::Failure::Refused || failure == TcpSocket::Failure::ConnectTimedOut ||
            failure == TcpSocket::Failure::NoRoute);
}
