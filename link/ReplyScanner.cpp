#include "ReplyScanner.h"

#include "protocol/FrameFormat.h"

#include <array>

namespace vetlis {

namespace {

using namespace protocol;

// Every reply on the wire, longest first.
constexpr std::array<std::size_t, 4> WireLengths{
    DataReplyLength + 2, IdentifyReplyLength + 2, StatusReplyLength + 2, SelectReplyLength + 2};

// A disconnect reply has the same length; only the echoed command tells them apart.
bool IsSelectReply(std::span<const std::uint8_t> frame, std::size_t wireLength)
{
    return wireLength == SelectReplyLength + 2 && frame[1 + RepliedCommandAt] == CmdSelectChip;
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
        if (IsFrame(bytes, length - 2))
            return {IsSelectReply(bytes, length) ? Kind::SelectReply : Kind::Stale, length};
    }
    return {Kind::Skip, 1};
}

} // namespace vetlis
