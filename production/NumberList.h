#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace vetlis {

// Serial numbers for a message: "1041, 1042, 1057".
QString NumberList(const std::vector<std::uint64_t>& numbers);

} // namespace vetlis
