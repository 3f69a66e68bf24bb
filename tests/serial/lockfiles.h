#ifndef TESTS_SERIAL_LOCKFILES_H
#define TESTS_SERIAL_LOCKFILES_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Lock files as the tests make and read them.

// The file system hierarchy's form: the id in ten characters, a newline.
inline QByteArray lockText(qint64 pid)
{
    return QByteArray::number(pid).rightJustified(10, ' ') + '\n';
}

inline QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

inline bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

#endif // TESTS_SERIAL_LOCKFILES_H
