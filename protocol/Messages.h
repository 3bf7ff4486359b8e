#pragma once

#include "FrameFormat.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The programmer's requests as the tool builds them and its replies as the
// tool reads them: the one place that knows where each field sits, used by
// the serial link and the emulated programmer alike. Payloads are the bytes
// between the start byte and the CRC.
namespace vetlis::protocol {

// Room for the longest request payload: a block write of 255 bytes.
constexpr std::size_t BlockRequestFields = 5;
constexpr std::size_t LongestRequestPayload = BlockRequestFields + 255;

// A request's payload, built in place.
class Request {
public:
    std::span<const std::uint8_t> Payload() const { return std::span(bytes_.data(), length_); }

    static Request Identify();
    static Request Disconnect();
    // Family code 0 deselects.
    static Request SelectChip(std::uint8_t familyCode, std::uint8_t addressMode);
    static Request Deselect() { return SelectChip(0, 0); }
    static Request ReadBlock(std::uint8_t readCommand, std::uint32_t address);
    // At most 255 bytes; the programmer writes them from address on.
    static Request WriteBlock(std::uint8_t writeCommand, std::uint32_t address, std::span<const std::uint8_t> data);

private:
    std::array<std::uint8_t, LongestRequestPayload> bytes_{};
    std::size_t length_ = 0;
};

struct Identification {
    std::uint8_t Major = 0;
    std::uint8_t Minor = 0;
    std::array<std::uint8_t, 4> Serial{};
};

using Block = std::array<std::uint8_t, BlockLength>;

// Read from a reply payload already judged whole and of the length its
// request expects.
Identification IdentificationIn(std::span<const std::uint8_t> identifyReply);
Block BlockIn(std::span<const std::uint8_t> dataReply);
std::uint8_t StatusIn(std::span<const std::uint8_t> statusReply);

} // namespace vetlis::protocol
