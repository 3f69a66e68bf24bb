#ifndef PORTLISTER_H
#define PORTLISTER_H

#include "tools/hostlink/portusers.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/types.h>

// The machine's serial ports, as someone looks for the one to give --port:
// every ttyUSB and ttyACM, and the ttyS ports whose UART the kernel knows
// (a PC has ttyS0 to ttyS3 or more whether or not a UART is behind them);
// each with its names in the by-id folder, which stay the same whichever
// socket the adapter is in, and the processes that have it open.
class PortLister
{
public:
    struct Folders {
        QString devices = QStringLiteral("/dev");
        QString byId = QStringLiteral("/dev/serial/by-id");
        // The kernel's attributes of each character device, by its numbers.
        QString characterDevices = QStringLiteral("/sys/dev/char");
    };
    struct Port {
        QString path;
        QStringList byId; // paths in the by-id folder
        QList<PortUsers::User> users;
    };

    PortLister(); // this machine's folders
    explicit PortLister(const Folders &folders);

    // ttyS first, then ttyUSB and ttyACM, each by its number.
    QList<Port> ports() const;
    // A line per port: its path, its by-id names and who has it open; a
    // line that says none were found and where to look when there are none.
    QString text(const QList<Port> &ports) const;
    static QByteArray json(const QList<Port> &ports);

private:
    bool knownUart(const QString &path, dev_t device) const;
    QStringList byIdNames(dev_t device) const;

    Folders folders;
};

#endif // PORTLISTER_H
