#ifndef PROTOCOL_TESTSUPPORT_H
#define PROTOCOL_TESTSUPPORT_H

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

// Every FCS in these tests was worked out by hand (XOR of the characters),
// never by the code under test; a frame is written with its FCS and gets
// its "*" CR terminator here.
inline QByteArray framed(const char *bodyWithFcs)
{
    return QByteArray(bodyWithFcs) + "*\r";
}

namespace protocol_test {

// Rows of every table carry a name that gtest shows in place of an index.
struct RowName {
    template <typename Row>
    std::string operator()(const testing::TestParamInfo<Row> &info) const
    {
        return info.param.name;
    }
};

// Failure messages name the row instead of dumping its bytes.
template <typename Row>
auto operator<<(std::ostream &out, const Row &row) -> decltype(row.name, out)
{
    return out << row.name;
}

} // namespace protocol_test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

inline void PrintTo(const QByteArray &bytes, std::ostream *out)
{
    *out << '"' << bytes.toStdString() << '"';
}
QT_END_NAMESPACE

#endif // PROTOCOL_TESTSUPPORT_H
