#ifndef TESTS_SUPPORT_QTPRINTERS_H
#define TESTS_SUPPORT_QTPRINTERS_H

#include <QByteArray>
#include <QString>

#include <ostream>

// Readable failure output for Qt texts. gtest finds these by argument
// lookup, so they sit in Qt's namespace (the global one in Debian's build).
QT_BEGIN_NAMESPACE
void PrintTo(const QString &text, std::ostream *out);
void PrintTo(const QByteArray &bytes, std::ostream *out);
QT_END_NAMESPACE

#endif // TESTS_SUPPORT_QTPRINTERS_H
