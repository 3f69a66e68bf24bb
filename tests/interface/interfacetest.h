#ifndef INTERFACE_INTERFACETEST_H
#define INTERFACE_INTERFACETEST_H

// What the interface suites share. They are written as a user of the
// driver's documented interface writes code: with the headers of protocol/,
// addressing/, serial/ and plugin/ alone, calling each operation with the
// argument types it is documented with and reading each member by its
// documented name and type. That the calls compile is half of what they
// check; the other half is the values the documentation gives, worked out
// here without the code under test.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>
#include <type_traits>

// An lvalue of any type, for the checks of what a call gives, which are
// never evaluated.
template <typename T>
T &an();

// That the call compiles, and gives exactly this type.
#define EXPECT_TYPE(type, call) static_assert(std::is_same<decltype(call), type>::value, #call " gives " #type)

// That the member has exactly this type.
#define EXPECT_MEMBER(type, owner, member)                                                                            \
    static_assert(std::is_same<decltype(owner::member), type>::value, #owner "::" #member " is " #type)

// Whether the members of an object, all of one access, lie in the order
// given (the order of their declaration).
template <typename... Members>
bool inOrder(const Members &...members)
{
    const char *addresses[] = {reinterpret_cast<const char *>(&members)...};
    for (unsigned i = 1; i < sizeof...(Members); ++i) {
        if (!(addresses[i - 1] < addresses[i]))
            return false;
    }
    return true;
}

// The FCS of a frame's text as the documentation defines it, the suites'
// own copy on purpose: the exclusive OR of the 8-bit codes of the
// characters, as two upper-case hex digits.
inline QByteArray fcsOf(const QByteArray &text)
{
    unsigned fcs = 0;
    for (const char c : text)
        fcs ^= static_cast<unsigned char>(c);
    const char digits[] = "0123456789ABCDEF";
    return QByteArray(1, digits[fcs >> 4]) + digits[fcs & 0xF];
}

// A frame's text with its FCS and the terminator "*" CR.
inline QByteArray sealed(const QByteArray &text)
{
    return text + fcsOf(text) + "*\r";
}

// Readable failure output for Qt texts; gtest finds these by argument
// lookup, so they sit in Qt's namespace (the global one in Debian's build).
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"';
    for (const char c : bytes) {
        if (c == '\r')
            *out << "\\r";
        else
            *out << c;
    }
    *out << '"';
}

inline void PrintTo(const QStringList &texts, std::ostream *out)
{
    *out << '{' << texts.join(QStringLiteral(", ")).toStdString() << '}';
}
QT_END_NAMESPACE

#endif // INTERFACE_INTERFACETEST_H
