/*
 * Turns the programmer's commands into payload bytes and picks the fields back out of its replies.
 * A builder fills the zeroed array of a Request and sets its length, and Payload() shows just that
 * many bytes. Neither the start byte nor the CRC is put in here, so reply offsets count from the
 * command code. The reply readers index without checking the length: hand them only payloads
 * already judged whole and of the expected length.
 */
#include "Messages.h"

#include <algorithm>

namespace vetlis::protocol {

namespace {

// An address travels as two bytes, high one first: 0x1234 goes out as 0x12, 0x34. Bits above the
// sixteenth are dropped.
std::uint8_t AddressHigh(std::uint32_t address)
{
    return static_cast<std::uint8_t>((address >> 8) & 0xFF);
}

std::uint8_t AddressLow(std::uint32_t address)
{
    return static_cast<std::uint8_t>(address & 0xFF);
}

} // namespace

Request Request::Identify()
{
    Request request;
    request.bytes_[0] = CmdIdentify;
    request.length_ = 1;
    return request;
}

Request Request::Disconnect()
{
    Request request;
    request.bytes_[0] = CmdDisconnect;
    request.length_ = 1;
    return request;
}

Request Request::SelectChip(std::uint8_t familyCode, std::uint8_t addressMode)
{
    Request request;
    request.bytes_ = {CmdSelectChip, familyCode, addressMode};
    request.length_ = 3;
    return request;
}

Request Request::ReadBlock(std::uint8_t readCommand, std::uint32_t address)
{
    Request request;
    request.bytes_ = {readCommand, ControlByte, AddressHigh(address), AddressLow(address), BlockLength};
    request.length_ = BlockRequestFields;
    return request;
}

Request Request::WriteBlock(std::uint8_t writeCommand, std::uint32_t address, std::span<const std::uint8_t> data)
{
    // The cap is 260 - 5 = 255, which the one-byte count field can just hold; of 300 bytes the
    // first 255 would go.
    const std::size_t count = std::min<std::size_t>(data.size(), LongestRequestPayload - BlockRequestFields);
    Request request;
    request.bytes_ = {writeCommand, ControlByte, AddressHigh(address), AddressLow(address),
                      static_cast<std::uint8_t>(count)};
    std::copy_n(data.begin(), count, request.bytes_.begin() + BlockRequestFields);
    request.length_ = BlockRequestFields + count;
    return request;
}

Identification IdentificationIn(std::span<const std::uint8_t> identifyReply)
{
    Identification id;
    id.Major = identifyReply[VersionMajorAt];
    id.Minor = identifyReply[VersionMinorAt];
    std::copy_n(identifyReply.begin() + SerialNumberAt, id.Serial.size(), id.Serial.begin());
    return id;
}

Block BlockIn(std::span<const std::uint8_t> dataReply)
{
    Block block{};
    std::copy_n(dataReply.begin() + BlockDataAt, block.size(), block.begin());
    return block;
}

std::uint8_t StatusIn(std::span<const std::uint8_t> statusReply)
{
    return statusReply[StatusAt];
}

} // namespace vetlis::protocol
