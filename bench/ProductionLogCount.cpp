/*
 * Counts the log's lines that contain ",ok,", each at most once.
 */
#include "ProductionLogCount.h"

#include <fstream>
#include <string>

namespace vetlis::bench {

int PassedIn(const std::filesystem::path& log)
{
    // A log that cannot be opened gives 0, not an error.
    std::ifstream in(log);
    std::string line;
    int passed = 0;
    while (std::getline(in, line))
        passed += line.find(",ok,") != std::string::npos ? 1 : 0;
    return passed;
}

} // namespace vetlis::bench
