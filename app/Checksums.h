#pragma once

#include <cstdint>
#include <span>

namespace vetlis {

// What the bench checks an image by.
struct Checksums {
    std::uint32_t Crc32 = 0;
    std::uint16_t Crc16Modbus = 0;
    std::uint8_t Sum8 = 0;             // the bytes added, modulo 256
    std::uint8_t Sum8Complement = 0;   // the byte that makes that sum 0
};

Checksums ChecksumsOf(std::span<const std::uint8_t> bytes);

} // namespace vetlis
