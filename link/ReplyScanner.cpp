#include "ReplyScanner.h"

#include "Crc16.h"
#include "Protocol.h"

#include <array>

namespace vetlis {

namespace {

using namespace protocol;

// Every reply on the wire, longest first.
constexpr std::array<std::size_t, 4> WireLengths{
    DataReplyLength + 2, IdentifyReplyLength + 2, StatusReplyLength + 2, SelectReplyLength + 2};

bool IsFrame(std::span<const std::uint8_t> bytes, std::size_t wireLength)
{
    if (bytes.size() < wireLength || bytes[0] != FrameStart)
        return false;
    const std::size_t n = wireLength - 2;
    const std::uint32_t crc = Crc16(bytes.data(), n);
    return bytes[n] == (crc & 0xFF) && bytes[n + 1] == (crc >> 8);
}

} // namespace

ScannedReply ScanReply(std::span<const std::uint8_t> bytes, bool lineQuiet)
{
    using Kind = ScannedReply::Kind;
    if (bytes.empty())
        return {Kind::NeedMore, 0};
    if (bytes[0] != FrameStart)
        return {Kind::Skip, 1};
    for (const std::size_t length : WireLengths) {
        if (bytes.size() < length) {
            // A longer reply may still be on its way; only silence says it is not.
            if (!lineQuiet)
                return {Kind::NeedMore, 0};
            continue;
        }
        if (IsFrame(bytes, length))
            return {length == SelectReplyLength + 2 ? Kind::SelectReply : Kind::Stale, length};
    }
    return {Kind::Skip, 1};
}

} // namespace vetlis
