#ifndef QTPRINTERS_H
#define QTPRINTERS_H

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure output for Qt texts; gtest finds these by argument lookup.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &data, std::ostream *os)
{
    *os << '"' << data.toStdString() << '"';
}

#endif // QTPRINTERS_H
