#pragma once

#include <QString>

#include <cstdint>
#include <span>

namespace vetlis {

// Sixteen bytes a line: address, the bytes in hex, then the printable ones.
QString HexDump(std::span<const std::uint8_t> bytes);

} // namespace vetlis
