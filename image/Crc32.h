#pragma once

#include <cstddef>
#include <cstdint>

namespace vetlis {

// The CRC-32 that programmers' tools and zip show (reflected 0xEDB88320).
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n);

} // namespace vetlis
