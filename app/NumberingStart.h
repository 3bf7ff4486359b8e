#pragma once

#include <QString>

#include <cstdint>
#include <optional>

namespace vetlis {

// Where the numbers go on from a counter file that exists: its next number,
// which comes before the set-up's first one. Nothing when there is no such
// file yet, or it holds no number.
std::optional<std::uint64_t> NumberingContinuesFrom(const QString& counterFile);

} // namespace vetlis
