#ifndef PROTOCOL_TESTSUPPORT_H
#define PROTOCOL_TESTSUPPORT_H

#include "tests/support/qtprinters.h"
#include "tests/support/rowname.h"

#include <QByteArray>

#include <ostream>

// Every FCS in these tests was worked out by hand (XOR of the characters),
// never by the code under test; a frame is written with its FCS and gets
// its "*" CR terminator here.
inline QByteArray framed(const char *bodyWithFcs)
{
    return QByteArray(bodyWithFcs) + "*\r";
}

namespace protocol_test {

// Failure messages name the row instead of dumping its bytes.
template <typename Row>
auto operator<<(std::ostream &out, const Row &row) -> decltype(row.name, out)
{
    return out << row.name;
}

} // namespace protocol_test

#endif // PROTOCOL_TESTSUPPORT_H
