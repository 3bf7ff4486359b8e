#pragma once

#include <string>
#include <vector>

namespace vetlis::bench {

// The middle of the values (the mean of the two middle ones for an even count).
double Median(std::vector<double> values);
// "/proc/loadavg"'s 1, 5 and 15 minute figures, as "0.61 0.55 1.06".
std::string LoadAverage();

} // namespace vetlis::bench
