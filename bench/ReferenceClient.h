#pragma once

#include "WireBudget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vetlis::bench {

// Makes the exchanges of a whole-chip operation with plain blocking system
// calls and nothing in between: the floor that the emulated line and the
// kernel leave to any client. A compare reads the chip and compares in memory.
// Returns the seconds from opening the port to the last reply. Throws
// std::runtime_error on a missing or bad reply, or a chip that differs.
double ReferenceRun(const std::string& port, Operation operation, const ChipShape& chip,
                    const std::vector<std::uint8_t>& image);

} // namespace vetlis::bench
