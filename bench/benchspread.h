#ifndef BENCH_BENCHSPREAD_H
#define BENCH_BENCHSPREAD_H

#include <vector>

// How a sample of measured figures lies: how many, the middle one and the
// 90th percentile (the value that nine in ten are at or below, by rank), so
// that a table shows the slow calls beside the typical one.
struct Spread {
    int count = 0;
    double median = 0;
    double p90 = 0;
};

Spread spreadOf(std::vector<double> values);
// The middle value; for an even count, the mean of the two middle ones.
double median(std::vector<double> values);

#endif // BENCH_BENCHSPREAD_H
