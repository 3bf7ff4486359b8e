#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vetlis {

// The checksums EEPROM layouts carry over a header or a block.
enum class ChecksumKind {
    Sum8,    // two's complement of the 8-bit sum: the range plus this byte sums to zero
    Xor8,    // every byte XORed
    Crc16,   // CRC-16/CCITT-FALSE: polynomial 0x1021, from 0xFFFF, not reflected
    Crc32,   // as zlib and zip compute it
};

std::uint32_t Checksum(ChecksumKind kind, const std::uint8_t* data, std::size_t n);
int ChecksumLength(ChecksumKind kind);

// "sum8", "xor8", "crc16", "crc32", as the command line and the settings spell them.
QString ChecksumName(ChecksumKind kind);
std::optional<ChecksumKind> ChecksumNamed(const QString& name);

} // namespace vetlis
