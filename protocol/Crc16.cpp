#include "Crc16.h"

#include <array>

namespace vetlis {

namespace {

// The remainder of every possible low byte, eight bit-steps each, worked out
// once at compile time: a frame then costs one look-up per byte, which matters
// at thousands of frames a second.
constexpr std::array<std::uint16_t, 256> MakeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t byte = 0; byte < table.size(); ++byte) {
        std::uint32_t crc = byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> Table = MakeTable();

} // namespace

std::uint32_t Crc16(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i)
        crc = (crc >> 8) ^ Table[(crc ^ data[i]) & 0xFF];
    return crc;
}

} // namespace vetlis
