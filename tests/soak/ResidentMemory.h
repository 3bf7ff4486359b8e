#pragma once

#include <cstdint>
#include <optional>

namespace vetlis::soak {

// This process's resident set in bytes, from /proc/self/statm; nothing where
// that cannot be read.
std::optional<std::int64_t> ResidentBytes();

} // namespace vetlis::soak
