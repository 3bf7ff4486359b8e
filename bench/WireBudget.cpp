/*
 * Counts the frames, bytes and page writes of a whole-chip operation by arithmetic alone, without
 * touching a port.
 */
#include "WireBudget.h"

#include <algorithm>

namespace vetlis::bench {

namespace {

// Bytes on the wire, request + reply.
constexpr unsigned OpenExchange = 6 + 4;       // SelectChip family 1..3, 2-byte reply
constexpr unsigned CloseExchange = 6 + 5;      // SelectChip family 0, 3-byte reply
// The request is six bytes and a two-byte CRC; the reply is three bytes, the data and a two-byte
// CRC.
constexpr unsigned ReadExchange = 8 + 37;      // ReadBlock, 32 data bytes back
constexpr unsigned WriteOverhead = 8 + 5;      // WriteBlock without its data, status reply
constexpr std::uint32_t ReadBlockBytes = 32;

} // namespace

const char* OperationName(Operation operation)
{
    switch (operation) {
    case Operation::Write: return "write";
    case Operation::Read: return "read";
    case Operation::Compare: return "compare";
    }
    return "?";
}

// For 100 bytes in pages of 32, a write takes 4 pages: 21 + 4 * 13 + 100 = 173 bytes in 6
// exchanges. A read rounds up to (100 + 31) / 32 = 4 blocks: 21 + 4 * 45 = 201 bytes. A write
// needs a non-zero pageSize.
WireBudget WholeChipBudget(Operation operation, std::uint32_t chipSize, std::uint32_t pageSize)
{
    WireBudget budget;
    budget.Exchanges = 2;
    budget.Bytes = OpenExchange + CloseExchange;
    if (operation == Operation::Write) {
        for (std::uint32_t address = 0; address < chipSize; address += pageSize) {
            const std::uint32_t count = std::min(pageSize, chipSize - address);
            budget.Bytes += WriteOverhead + count;
            ++budget.Exchanges;
            ++budget.PageWrites;
        }
    } else {
        const std::uint32_t blocks = (chipSize + ReadBlockBytes - 1) / ReadBlockBytes;
        budget.Bytes += static_cast<std::uint64_t>(blocks) * ReadExchange;
        budget.Exchanges += blocks;
    }
    return budget;
}

} // namespace vetlis::bench
