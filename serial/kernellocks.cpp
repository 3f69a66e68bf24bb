#include "serial/kernellocks.h"

#include <QFile>
#include <QList>

#include <sys/sysmacros.h>

// The lines of flock locks, the waiting ones after the holder's number:
//   1: FLOCK  ADVISORY  WRITE 4242 00:19:3 0 EOF
//   1: -> FLOCK  ADVISORY  WRITE 4243 00:19:3 0 EOF
// The file is its file system's device in hex and its inode.
KernelLocks KernelLocks::on(const struct stat &file)
{
    const QByteArray id = QByteArray::number(major(file.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(minor(file.st_dev), 16).rightJustified(2, '0') + ':' +
                          QByteArray::number(qulonglong(file.st_ino));
    KernelLocks locks;
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly))
        return locks;
    for (const QByteArray &line : list.readAll().split('\n')) {
        QList<QByteArray> fields = line.simplified().split(' ');
        const bool blocked = fields.value(1) == "->";
        if (blocked)
            fields.removeAt(1);
        if (fields.size() < 6 || fields[1] != "FLOCK" || fields[5] != id)
            continue;
        if (blocked) {
            locks.waiting.insert(fields[4].toInt());
        } else {
            locks.held = true;
            locks.holder = qMax(0, fields[4].toInt());
        }
    }
    return locks;
}
