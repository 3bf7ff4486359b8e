#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vetlis {

// A run of addresses: Address .. Address+Length-1.
struct ByteRange {
    std::uint32_t Address = 0;
    std::uint32_t Length = 0;

    std::uint32_t End() const { return Address + Length; }
    bool Contains(std::uint32_t address) const { return address >= Address && address < End(); }
    bool operator==(const ByteRange&) const = default;
};

// The runs of addresses where a and b hold different bytes, in address order;
// only the addresses both reach are looked at. ignored (when given, as long as
// a) names addresses that never count as different.
std::vector<ByteRange> DifferingRanges(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                       std::span<const bool> ignored = {});

// How many addresses the ranges cover.
std::uint32_t CoveredBytes(const std::vector<ByteRange>& ranges);

// The range holding address, or the first after it (next) / the last before it.
// Nothing when there is none in that direction.
const ByteRange* RangeAfter(const std::vector<ByteRange>& ranges, std::uint32_t address);
const ByteRange* RangeBefore(const std::vector<ByteRange>& ranges, std::uint32_t address);

} // namespace vetlis
