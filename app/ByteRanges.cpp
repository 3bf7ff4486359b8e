/*
 * Finds where two byte buffers differ, as runs of addresses, and answers questions about such a
 * list: its total length and the neighbouring run in either direction. The searches take the first
 * match from one end, so they rely on the address order in which the runs are built.
 */
#include "ByteRanges.h"

#include <algorithm>
#include <numeric>

namespace vetlis {

std::vector<ByteRange> DifferingRanges(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
                                       std::span<const bool> ignored)
{
    std::vector<ByteRange> ranges;
    const std::size_t end = std::min(a.size(), b.size());
    std::size_t i = 0;
    const auto differs = [&](std::size_t at) {
        return a[at] != b[at] && (ignored.empty() || !ignored[at]);
    };
    while (i < end) {
        // memcmp-speed over the long equal stretches a compare mostly finds.
        const auto [left, right] = std::mismatch(a.begin() + static_cast<std::ptrdiff_t>(i),
                                                 a.begin() + static_cast<std::ptrdiff_t>(end),
                                                 b.begin() + static_cast<std::ptrdiff_t>(i));
        i = static_cast<std::size_t>(left - a.begin());
        if (i >= end)
            break;
        // The mismatch here is an ignored address, so step past it. One inside a run also splits
        // it: differences at 4 to 6 with 5 ignored give {4,1} and {6,1}.
        if (!differs(i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (i < end && differs(i))
            ++i;
        ranges.push_back({static_cast<std::uint32_t>(start), static_cast<std::uint32_t>(i - start)});
    }
    return ranges;
}

std::uint32_t CoveredBytes(const std::vector<ByteRange>& ranges)
{
    return std::accumulate(ranges.begin(), ranges.end(), std::uint32_t{0},
                           [](std::uint32_t sum, const ByteRange& range) { return sum + range.Length; });
}

const ByteRange* RangeAfter(const std::vector<ByteRange>& ranges, std::uint32_t address)
{
    // Only starts are compared, strictly, so a range starting at address is passed over. The
    // pointer refers into the caller's vector and lasts only while that is unchanged.
    const auto found = std::find_if(ranges.begin(), ranges.end(),
                                    [address](const ByteRange& range) { return range.Address > address; });
    return found == ranges.end() ? nullptr : &*found;
}

const ByteRange* RangeBefore(const std::vector<ByteRange>& ranges, std::uint32_t address)
{
    // Searching from the back makes the first match the nearest earlier start.
    const auto found = std::find_if(ranges.rbegin(), ranges.rend(),
                                    [address](const ByteRange& range) { return range.Address < address; });
    return found == ranges.rend() ? nullptr : &*found;
}

} // namespace vetlis
