#pragma once

#include "WireBudget.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vetlis::bench {

struct ChipShape {
    const char* SizeName;       // catalogue name in family 24 (I2C)
    std::uint32_t Size;
    std::uint32_t PageSize;
    std::uint8_t AddressMode;
};

// Makes the exchanges of a whole-chip operation on a family-24 chip with plain
// blocking system calls and nothing in between: the floor that the emulated
// line and the kernel leave to any client. Returns the seconds from the first
// request to the last reply. Throws std::runtime_error on a missing or bad reply.
double ReferenceRun(const std::string& port, Operation operation, const ChipShape& chip,
                    const std::vector<std::uint8_t>& image);

} // namespace vetlis::bench
