#pragma once

#include "ReceiveState.h"
#include "protocol/FrameFormat.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vetlis {

// A reply as the wait judged it: its start byte and payload, the CRC left off.
// It is a copy, so bytes that arrive after the wait cannot change it while
// the caller reads it.
class Reply {
public:
    // frame: the start byte and the payload of a reply that passed its check.
    explicit Reply(std::span<const std::uint8_t> frame) : length_(std::min(frame.size(), frame_.size()))
    {
        std::copy_n(frame.begin(), length_, frame_.begin());
    }

    // The bytes between the start byte and the CRC; where each field sits is
    // the frame format's (protocol::StatusAt, protocol::BlockDataAt...).
    std::span<const std::uint8_t> Payload() const { return std::span(frame_.data() + 1, length_ - 1); }

private:
    // Every frame the receive area can hold fits, its CRC left off.
    std::array<std::uint8_t, RxBufferSize - protocol::CrcLength> frame_;
    std::size_t length_;
};

} // namespace vetlis
