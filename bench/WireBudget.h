#pragma once

#include <cstdint>

namespace vetlis::bench {

enum class Operation { Write, Read, Compare };

// A chip as the catalogue lists it, with its family's code and block
// commands; family 24 (I2C) unless told otherwise.
struct ChipShape {
    const char* SizeName;
    std::uint32_t Size;
    std::uint32_t PageSize;
    std::uint8_t AddressMode;
    const char* Family = "24";
    std::uint8_t FamilyCode = 1;
    std::uint8_t ReadCommand = 0x20;
    std::uint8_t WriteCommand = 0x21;
};

const char* OperationName(Operation operation);

// Everything a whole-chip operation must put through the line, counted from
// the frame layouts: nothing the tool does can take less time than this.
struct WireBudget {
    unsigned Exchanges = 0;     // request frames, each answered by one reply
    std::uint64_t Bytes = 0;    // both directions, start bytes and CRCs included
    unsigned PageWrites = 0;

    double Seconds(double byteSeconds, double pageSeconds) const
    {
        return static_cast<double>(Bytes) * byteSeconds + PageWrites * pageSeconds;
    }
};

// One 10-bit character (start, 8 data, stop) at 115200 baud: 86.8 µs.
constexpr double ByteSeconds = 10.0 / 115200.0;

// The exchanges of a write, read or compare of a whole chip of chipSize bytes
// with a whole-chip image: SelectChip to open, the blocks, SelectChip to close.
WireBudget WholeChipBudget(Operation operation, std::uint32_t chipSize, std::uint32_t pageSize);

} // namespace vetlis::bench
