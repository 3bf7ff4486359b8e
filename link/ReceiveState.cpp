#include "ReceiveState.h"

#include "protocol/FrameFormat.h"

namespace vetlis {

void AccumulateReceived(ReceiveState& rx, ByteSource& source, std::uint16_t Count)
{
    // A held reply is not disturbed; the bytes wait in the port until it is released.
    if (rx.ReplyDone)
        return;
    if (rx.RxCount + Count > rx.RxBuffer.size()) {
        source.FlushInBuffer();
        return;
    }
    rx.RxCount += source.GetBlock(rx.RxBuffer.data() + rx.RxCount, Count);
}

bool ReplyIsValid(const ReceiveState& rx, unsigned N)
{
    return protocol::IsFrame(std::span(rx.RxBuffer.data(), rx.RxCount), N);
}

bool JudgeReply(ReceiveState& rx, unsigned N)
{
    if (!ReplyIsValid(rx, N)) {
        rx.LastFailedCount = rx.RxCount;
        rx.RxCount = 0;
        return false;
    }
    rx.ReplyDone = true;
    return true;
}

bool JudgeStatusReply(ReceiveState& rx, std::uint8_t command)
{
    constexpr unsigned StatusFrame = protocol::StatusReplyLength + 2;
    if (rx.LastFailedCount < StatusFrame) {
        rx.RxCount = 0;
        return false;
    }
    rx.RxCount = StatusFrame;
    if (!ReplyIsValid(rx, protocol::StatusReplyLength) || rx.RxBuffer[1] != command
        || rx.RxBuffer[2] != protocol::StatusNoChip) {
        rx.RxCount = 0;
        return false;
    }
    rx.ReplyDone = true;
    return true;
}

} // namespace vetlis
