/*
 * Takes the 32-bit, 16-bit and 8-bit check values of the same bytes in one call.
 */
#include "Checksums.h"

#include "image/Crc32.h"
#include "protocol/Crc16.h"

namespace vetlis {

Checksums ChecksumsOf(std::span<const std::uint8_t> bytes)
{
    Checksums sums;
    sums.Crc32 = Crc32(bytes.data(), bytes.size());
    sums.Crc16Modbus = static_cast<std::uint16_t>(Crc16(bytes.data(), bytes.size()));
    std::uint8_t sum = 0;
    for (const std::uint8_t byte : bytes)
        sum = static_cast<std::uint8_t>(sum + byte);
    sums.Sum8 = sum;
    // A sum of 0 gives 0x100, which the cast cuts to 0.
    sums.Sum8Complement = static_cast<std::uint8_t>(0x100 - sum);
    return sums;
}

} // namespace vetlis
