#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vetlis::emu {

struct ChipSize {
    std::string_view Name;   // as the tool's size list shows it
    std::uint32_t Size;
    std::uint32_t PageSize;
};

// A chip of family code 1 (24), 2 (25) or 3 (93), by its catalogue name or its
// capacity in bytes; nothing for a size the family does not have.
std::optional<ChipSize> FindChipSize(int family, std::string_view nameOrBytes);

// The largest chip of the family that is not bigger than the tool's start-up
// choice, 8 KiB.
ChipSize DefaultChipSize(int family);

} // namespace vetlis::emu
