/*
 * Gives the median of a set of measurements and the system load as text.
 */
#include "Figures.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vetlis::bench {

double Median(std::vector<double> values)
{
    // Needs at least one value. Sorted 1 2 3 4 gives middle 2, so the result is (2 + 3) / 2 = 2.5.
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string LoadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

} // namespace vetlis::bench
