#include "RequestScanner.h"

#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis::emu {
namespace {

constexpr std::size_t CrcLength = 2;
constexpr std::size_t BlockHeaderLength = 6;   // '<', command, control byte, address, count
constexpr std::size_t CountOffset = 5;

// A WriteBlock's length is known only once its count byte has arrived.
constexpr std::size_t LengthUnknownYet = SIZE_MAX;

// The length on the wire of the request that the bytes open, 0 for a command
// the programmer does not know.

std::size_t RequestLength(std::span<const std::uint8_t> bytes)
{
    const std::uint8_t command = bytes[1];
    if (command == protocol::CmdDisconnect || command == protocol::CmdIdentify)
        return 2 + CrcLength;
    if (command == protocol::CmdSelectChip)
        return 4 + CrcLength;
    if (IsReadBlock(command))
        return BlockHeaderLength + CrcLength;
    if (IsWriteBlock(command)) {
        if (bytes.size() <= CountOffset)
            return LengthUnknownYet;
        return BlockHeaderLength + bytes[CountOffset] + CrcLength;
    }
    return 0;
}

} // namespace

bool IsReadBlock(std::uint8_t command)
{
    return command == 0x20 || command == 0x30 || command == 0x40;
}

bool IsWriteBlock(std::uint8_t command)
{
    return command == 0x21 || command == 0x31 || command == 0x41;
}

Scan ScanRequest(std::span<const std::uint8_t> bytes)
{
    if (bytes.empty())
        return {ScanKind::NeedMore, 0};
    if (bytes[0] != protocol::FrameStart) {
        const auto start = std::find(bytes.begin(), bytes.end(), protocol::FrameStart);
        return {ScanKind::Noise, static_cast<std::size_t>(start - bytes.begin())};
    }
    if (bytes.size() < 2)
        return {ScanKind::NeedMore, 0};

    const std::size_t length = RequestLength(bytes);
    if (length == 0)
        return {ScanKind::BadFrame, 1};
    if (length == LengthUnknownYet || bytes.size() < length)
        return {ScanKind::NeedMore, 0};

    if (!protocol::IsFrame(bytes, length - CrcLength))
        return {ScanKind::BadFrame, 1};
    return {ScanKind::Request, length};
}

} // namespace vetlis::emu
