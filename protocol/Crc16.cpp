#include "Crc16.h"

namespace vetlis {

std::uint32_t Crc16(const std::uint8_t* data, std::size_t n)
{
    std::uint32_t crc = 0xFFFF;
    for (std::size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

} // namespace vetlis
