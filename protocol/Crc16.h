#pragma once

#include <cstddef>
#include <cstdint>

namespace vetlis {

// CRC-16/MODBUS: reflected polynomial 0xA001, initial 0xFFFF, no final XOR.
std::uint32_t Crc16(const std::uint8_t* data, std::size_t n);

} // namespace vetlis
