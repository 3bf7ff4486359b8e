#pragma once

#include <filesystem>

namespace vetlis::bench {

// The chips a production log holds as passed, whatever else it records of them.
int PassedIn(const std::filesystem::path& log);

} // namespace vetlis::bench
