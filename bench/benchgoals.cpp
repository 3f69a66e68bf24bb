/*
 * Collects a verdict line per check and prints them with a closing summary.
 */
#include "bench/benchgoals.h"

#include <cstdio>

void Goals::check(bool ok, const QString &text)
{
    lines.append(QStringLiteral("  %1 %2").arg(QLatin1String(ok ? "met   " : "MISSED"), text));
    // Once false it stays false, whatever later checks find.
    met = met && ok;
}

void Goals::print() const
{
    printf("\nGoals:\n");
    for (const QString &text : lines)
        printf("%s\n", qPrintable(text));
    printf("%s\n", met ? "All goals met." : "Some goals missed.");
}
