#ifndef BENCH_BENCHGOALS_H
#define BENCH_BENCHGOALS_H

#include <QString>
#include <QStringList>

// Goals judged where the figures are made, printed together after the tables.
struct Goals {
    QStringList lines;
    bool met = true;
    void check(bool ok, const QString &text)
    {
        lines.append(QStringLiteral("  %1 %2").arg(QLatin1String(ok ? "met   " : "MISSED"), text));
        met = met && ok;
    }
};

#endif // BENCH_BENCHGOALS_H
