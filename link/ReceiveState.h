#pragma once

#include "protocol/FrameFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace vetlis {

constexpr std::size_t RxBufferSize = protocol::FrameBufferSize;

// The receive area of the current reply.
struct ReceiveState {
    std::array<std::uint8_t, RxBufferSize> RxBuffer{};
    std::uint32_t RxCount = 0;
    bool ReplyDone = false;
    // How many bytes the last failed wait had gathered before it gave up, and
    // the first of them, kept apart: the status reply check judges what that
    // exchange received, not what arrived in the emptied area since.
    std::uint32_t LastFailedCount = 0;
    std::array<std::uint8_t, protocol::StatusReplyLength + 2> LastFailedHead{};
};

// Where the accumulator takes received bytes from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Copies up to count waiting bytes, oldest first; returns how many it copied.
    virtual std::uint16_t TakeWaiting(std::uint8_t* destination, std::uint16_t count) = 0;
    virtual void DiscardReceived() = 0;
};

// The data-available step: appends count waiting bytes to RxBuffer when they fit,
// discards everything waiting when they do not, takes nothing while a reply is held.
void AccumulateReceived(ReceiveState& rx, ByteSource& source, std::uint16_t count);

// Whether the first replyLength + 2 gathered bytes are a valid reply of that
// length (its CRC behind it); changes nothing.
bool ReplyIsValid(const ReceiveState& rx, unsigned replyLength);

// Judges the first replyLength + 2 gathered bytes as a reply of that length: start byte and
// CRC. Valid: the reply is held (ReplyDone). Not valid: the gathered count and
// the first bytes are kept for the status check, and the area emptied.
bool JudgeReply(ReceiveState& rx, unsigned replyLength);

// After a failed wait for a data reply: were the bytes that exchange gathered
// the programmer's "no chip" status reply to command? Only a valid 3-byte frame
// that echoes the command and carries that status is; any other frame there
// (the head of a data reply cut short may be one) is a failed attempt. Fewer
// than five bytes never are, whatever older replies left in the buffer.
bool NoChipReplied(const ReceiveState& rx, std::uint8_t command);
// Whether the area holds exactly the "no chip" status reply to command, whole.
bool HoldsNoChipReply(const ReceiveState& rx, std::uint8_t command);

} // namespace vetlis
