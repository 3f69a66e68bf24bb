#include "tools/hostlink/portlister.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

#include <fcntl.h>
#include <linux/serial.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The kinds of port listed, in the order they are listed; a ttyS port only
// with a UART behind it.
const char *const kinds[] = {"ttyS", "ttyUSB", "ttyACM"};
const int uartKind = 0;

// The kind of a device name, a kind's prefix and a number (*number), or -1.
int kindOf(const QString &name, int *number)
{
    for (int kind = 0; kind < int(std::size(kinds)); ++kind) {
        const QLatin1String prefix(kinds[kind]);
        const QString digits = name.mid(prefix.size());
        bool isNumber = false;
        *number = digits.toInt(&isNumber);
        if (name.startsWith(prefix) && isNumber && digits.at(0).isDigit() && digits.back().isDigit())
            return kind;
    }
    return -1;
}

bool characterDevice(const QString &path, dev_t *device)
{
    struct stat info;
    if (stat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    *device = info.st_rdev;
    return true;
}

// The UART type as TIOCGSERIAL reports it, from the port itself; -1 when
// it cannot be asked (not a serial port, or not open to this user).
int uartTypeOfPort(const QString &path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    serial_struct serial = {};
    const int type = ioctl(fd, TIOCGSERIAL, &serial) == 0 ? serial.type : -1;
    close(fd);
    return type;
}

QString padded(const QString &text, int width)
{
    return text + QString(width - text.size(), QLatin1Char(' '));
}

} // namespace

PortLister::PortLister() = default;

PortLister::PortLister(const Folders &folders) : folders(folders)
{
}

QList<PortLister::Port> PortLister::ports() const
{
    struct Found {
        int kind;
        int number;
        Port port;
    };
    QList<Found> found;
    QStringList patterns;
    for (const char *kind : kinds)
        patterns.append(QLatin1String(kind) + QLatin1Char('*'));
    const QStringList names = QDir(folders.devices).entryList(patterns, QDir::System | QDir::Files);
    for (const QString &name : names) {
        int number = 0;
        const int kind = kindOf(name, &number);
        dev_t device = 0;
        const QString path = folders.devices + QLatin1Char('/') + name;
        if (kind < 0 || !characterDevice(path, &device) || (kind == uartKind && !knownUart(path, device)))
            continue;
        found.append({kind, number, {path, byIdNames(device), PortUsers::of(path)}});
    }
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.kind != b.kind ? a.kind < b.kind : a.number < b.number;
    });
    QList<Port> ports;
    for (const Found &each : found)
        ports.append(each.port);
    return ports;
}

// The kernel shows a serial port's UART type (TIOCGSERIAL's) among its
// attributes, readable by anyone and without opening the port, which would
// raise its modem lines. Only where it does not is the port asked.
bool PortLister::knownUart(const QString &path, dev_t device) const
{
    QFile attribute(QStringLiteral("%1/%2:%3/type").arg(folders.characterDevices).arg(major(device)).arg(minor(device)));
    bool shown = false;
    int type = -1;
    if (attribute.open(QIODevice::ReadOnly))
        type = attribute.readAll().trimmed().toInt(&shown);
    if (!shown)
        type = uartTypeOfPort(path);
    return type >= 0 && type != PORT_UNKNOWN;
}

QStringList PortLister::byIdNames(dev_t device) const
{
    QStringList names;
    const QDir byId(folders.byId);
    for (const QString &name : byId.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name)) {
        dev_t linked = 0;
        const QString path = byId.filePath(name);
        if (characterDevice(path, &linked) && linked == device)
            names.append(path);
    }
    return names;
}

QString PortLister::text(const QList<Port> &ports) const
{
    if (ports.isEmpty()) {
        return QStringLiteral("no serial ports in %1 (ttyS with a known UART, ttyUSB, ttyACM): plug the adapter in "
                              "and see what 'dmesg | tail' says of it\n")
            .arg(folders.devices);
    }
    int pathWidth = 0;
    int byIdWidth = 0;
    for (const Port &port : ports) {
        pathWidth = std::max(pathWidth, int(port.path.size()));
        byIdWidth = std::max(byIdWidth, int(port.byId.join(QStringLiteral(", ")).size()));
    }
    QString text;
    for (const Port &port : ports) {
        QString line = padded(port.path, pathWidth);
        if (byIdWidth > 0)
            line += QStringLiteral("  ") + padded(port.byId.join(QStringLiteral(", ")), byIdWidth);
        if (!port.users.isEmpty())
            line += QStringLiteral("  in use by ") + PortUsers::describe(port.users);
        text += line.trimmed() + QLatin1Char('\n');
    }
    return text;
}

QByteArray PortLister::json(const QList<Port> &ports)
{
    QJsonArray list;
    for (const Port &port : ports) {
        QJsonArray users;
        for (const PortUsers::User &user : port.users) {
            users.append(QJsonObject{{QStringLiteral("process"), user.pid},
                                     {QStringLiteral("name"), user.name},
                                     {QStringLiteral("locked"), user.holdsLock()}});
        }
        list.append(QJsonObject{{QStringLiteral("path"), port.path},
                                {QStringLiteral("byId"), QJsonArray::fromStringList(port.byId)},
                                {QStringLiteral("users"), users}});
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("ports"), list}}).toJson();
}
