#ifndef BENCH_BENCHFRAMES_H
#define BENCH_BENCHFRAMES_H

#include <QByteArray>

// Host Link frames made here without the driver's code: the body with its
// FCS and "*" CR; a word in four upper-case hex digits; a word number in
// four decimal digits.
QByteArray sealed(const QByteArray &body);
QByteArray hexWord(quint16 value);
QByteArray wordField(int word);

#endif // BENCH_BENCHFRAMES_H
