/*
 * Builds Host Link frame text with plain byte operations.
 */
#include "bench/benchframes.h"

QByteArray sealed(const QByteArray &body)
{
    // The FCS is the XOR of the body's bytes: "@00WD00" gives hex 53.
    quint8 fcs = 0;
    for (char c : body)
        fcs ^= quint8(c);
    return body + QByteArray::number(fcs, 16).toUpper().rightJustified(2, '0') + "*\r";
}

QByteArray hexWord(quint16 value)
{
    return QByteArray::number(value, 16).toUpper().rightJustified(4, '0');
}

QByteArray wordField(int word)
{
    return QByteArray::number(word).rightJustified(4, '0');
}
