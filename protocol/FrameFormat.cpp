/*
 * Closes a frame with its start byte and CRC, and recognises a whole frame by the same two marks.
 */
#include "FrameFormat.h"

#include "Crc16.h"

namespace vetlis::protocol {

void SealFrame(std::span<std::uint8_t> frame, std::size_t length)
{
    // Written before the CRC, which covers it.
    frame[0] = FrameStart;
    const std::uint32_t crc = Crc16(frame.data(), length);
    frame[length] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[length + 1] = static_cast<std::uint8_t>(crc >> 8);
}

bool IsFrame(std::span<const std::uint8_t> bytes, std::size_t length)
{
    // Checks the size before reading any byte.
    if (length == 0 || bytes.size() < length + 2 || bytes[0] != FrameStart)
        return false;
    const std::uint32_t crc = Crc16(bytes.data(), length);
    return bytes[length] == (crc & 0xFF) && bytes[length + 1] == (crc >> 8);
}

} // namespace vetlis::protocol
