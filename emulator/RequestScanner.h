#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vetlis::emu {

// What the bytes at the front of the receive buffer are, as the programmer's
// receiver sees them.
enum class ScanKind {
    NeedMore,  // the start of a request whose remaining bytes have not arrived
    Noise,     // `length` bytes before the next start byte
    BadFrame,  // a start byte that opens no valid request: drop it and look again
    Request,   // a whole request of `length` bytes with a correct CRC
};

struct Scan {
    ScanKind Kind;
    std::size_t Length;
};

Scan ScanRequest(std::span<const std::uint8_t> bytes);

bool IsWriteBlock(std::uint8_t command);
bool IsReadBlock(std::uint8_t command);

} // namespace vetlis::emu
