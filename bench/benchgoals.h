#ifndef BENCH_BENCHGOALS_H
#define BENCH_BENCHGOALS_H

#include <QString>
#include <QStringList>

// Goals judged where the figures are made, printed together after the tables.
struct Goals {
    QStringList lines;
    bool met = true;

    void check(bool ok, const QString &text);
    // "Goals:", a line for each, then whether all were met.
    void print() const;
};

#endif // BENCH_BENCHGOALS_H
