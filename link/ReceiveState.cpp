/*
 * Gathers arriving bytes into one receive area and judges them as a reply. A valid reply is held,
 * which blocks further gathering; a failed one empties the area but leaves its first bytes aside.
 * One no-chip check reads those kept bytes, the other the live area.
 */
#include "ReceiveState.h"

#include <algorithm>

namespace vetlis {

void AccumulateReceived(ReceiveState& rx, ByteSource& source, std::uint16_t count)
{
    // A held reply is not disturbed; the bytes wait in the port until it is released.
    if (rx.ReplyDone)
        return;
    // A count that exactly fills the buffer still fits; on overflow the bytes gathered earlier
    // stay.
    if (rx.RxCount + count > rx.RxBuffer.size()) {
        source.DiscardReceived();
        return;
    }
    rx.RxCount += source.TakeWaiting(rx.RxBuffer.data() + rx.RxCount, count);
}

bool ReplyIsValid(const ReceiveState& rx, unsigned replyLength)
{
    return protocol::IsFrame(std::span(rx.RxBuffer.data(), rx.RxCount), replyLength);
}

bool JudgeReply(ReceiveState& rx, unsigned replyLength)
{
    if (!ReplyIsValid(rx, replyLength)) {
        // Saved before the reset, because the next arrivals overwrite the buffer from its front.
        rx.LastFailedCount = rx.RxCount;
        std::copy_n(rx.RxBuffer.begin(), rx.LastFailedHead.size(), rx.LastFailedHead.begin());
        rx.RxCount = 0;
        return false;
    }
    rx.ReplyDone = true;
    return true;
}

namespace {

bool IsNoChipReply(std::span<const std::uint8_t> frame, std::uint8_t command)
{
    using namespace protocol;
    return IsFrame(frame, StatusReplyLength) && frame[1 + RepliedCommandAt] == command
        && frame[1 + StatusAt] == StatusNoChip;
}

} // namespace

bool NoChipReplied(const ReceiveState& rx, std::uint8_t command)
{
    return rx.LastFailedCount >= rx.LastFailedHead.size() && IsNoChipReply(rx.LastFailedHead, command);
}

bool HoldsNoChipReply(const ReceiveState& rx, std::uint8_t command)
{
    // Exactly 3 + 2 = 5 bytes: a sixth makes this false, whereas NoChipReplied accepts longer
    // failed waits.
    return rx.RxCount == protocol::StatusReplyLength + 2 && IsNoChipReply(std::span(rx.RxBuffer.data(), rx.RxCount), command);
}

} // namespace vetlis
