#include "bench/benchspread.h"

#include <algorithm>

Spread spreadOf(std::vector<double> values)
{
    Spread spread;
    spread.count = int(values.size());
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    spread.median = median(values);
    // The nearest rank: the smallest value with at least 90 % of the
    // sample at or below it.
    const size_t rank = (values.size() * 9 + 9) / 10;
    spread.p90 = values[rank - 1];
    return spread;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
