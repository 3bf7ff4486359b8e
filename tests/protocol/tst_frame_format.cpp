// The frame format both sides share: the CRC, a sealed frame, and the check
// that takes a frame only whole and unchanged.

#include "protocol/Crc16.h"
#include "protocol/FrameFormat.h"

#include <doctest/doctest.h>

#include <cstdint>
#include <span>
#include <vector>

using namespace vetlis;
using Bytes = std::vector<std::uint8_t>;

TEST_CASE("CRC-16/MODBUS check value")
{
    const Bytes text{'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    CHECK(Crc16(text.data(), text.size()) == 0x4B37);
    // Over no bytes the CRC stays at its start value; nothing is XORed in at the end.
    CHECK(Crc16(text.data(), 0) == 0xFFFF);
}

TEST_CASE("CRC-16/MODBUS agrees with the bit-by-bit division for every byte value")
{
    for (std::uint32_t value = 0; value < 256; ++value) {
        // The start value takes the byte in, then each of eight steps shifts one bit out and folds
        // in 0xA001 when that bit was 1. For value 0 this gives 0x40BF.
        std::uint32_t expected = 0xFFFF ^ value;
        for (int bit = 0; bit < 8; ++bit)
            expected = (expected & 1) ? (expected >> 1) ^ 0xA001 : expected >> 1;
        const auto byte = static_cast<std::uint8_t>(value);
        CHECK(Crc16(&byte, 1) == expected);
    }
}

TEST_CASE("a sealed frame: start byte in front, CRC behind, low byte first")
{
    // A status reply to WriteBlock for family 24: "no chip".
    Bytes frame{0x00, 0x21, protocol::StatusNoChip, 0x00, 0x00};
    // Sealing fills bytes 0, 3 and 4, left at zero above. The length it takes leaves out the two
    // CRC bytes, so the buffer must have room for them.
    protocol::SealFrame(frame, protocol::StatusReplyLength);
    CHECK(frame[0] == protocol::FrameStart);
    const std::uint32_t crc = Crc16(frame.data(), 3);
    CHECK(frame[3] == (crc & 0xFF));
    CHECK(frame[4] == (crc >> 8));
    CHECK(protocol::IsFrame(frame, protocol::StatusReplyLength));
}

TEST_CASE("a frame is taken only whole and unchanged")
{
    Bytes frame(protocol::DataReplyLength + 2);
    // Byte 0 is left to SealFrame. The values wrap at 256: i = 7 gives 259, stored as 3.
    for (std::size_t i = 1; i < protocol::DataReplyLength; ++i)
        frame[i] = static_cast<std::uint8_t>(i * 37);
    protocol::SealFrame(frame, protocol::DataReplyLength);
    REQUIRE(protocol::IsFrame(frame, protocol::DataReplyLength));

    // Each single flipped bit must be caught, in the start byte and the CRC as much as in the
    // data.
    for (std::size_t at = 0; at < frame.size(); ++at) {
        for (int bit = 0; bit < 8; ++bit) {
            Bytes changed = frame;
            changed[at] ^= static_cast<std::uint8_t>(1 << bit);
            if (protocol::IsFrame(changed, protocol::DataReplyLength)) {
                CAPTURE(at);
                CAPTURE(bit);
                FAIL("a changed frame passed");
            }
        }
    }
    const std::span<const std::uint8_t> whole(frame);
    // One byte short cuts off the CRC's high byte.
    CHECK_FALSE(protocol::IsFrame(whole.first(frame.size() - 1), protocol::DataReplyLength));
    CHECK_FALSE(protocol::IsFrame({}, protocol::DataReplyLength));

    // What follows the frame is not looked at.
    Bytes followed = frame;
    followed.insert(followed.end(), {0x3C, 0xFF, 0x00});
    CHECK(protocol::IsFrame(followed, protocol::DataReplyLength));
}

TEST_CASE("a data reply carries one whole block")
{
    // BlockDataAt counts from the byte after the start byte, hence the 1.
    CHECK(protocol::DataReplyLength == 1 + protocol::BlockDataAt + protocol::BlockLength);
    CHECK(protocol::LongestReplyLength >= protocol::IdentifyReplyLength);
    CHECK(protocol::IdentifyReplyLength >= 1 + protocol::SerialNumberAt + 4);
}
