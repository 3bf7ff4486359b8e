/*
 * Takes the second field of /proc/self/statm, the resident page count, and multiplies it by the
 * system's page size.
 */
#include "ResidentMemory.h"

#include <fstream>
#include <unistd.h>

namespace vetlis::soak {

std::optional<std::int64_t> ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t totalPages = 0;
    std::int64_t residentPages = 0;
    if (!(statm >> totalPages >> residentPages))
        return std::nullopt;
    return residentPages * static_cast<std::int64_t>(sysconf(_SC_PAGESIZE));
}

} // namespace vetlis::soak
