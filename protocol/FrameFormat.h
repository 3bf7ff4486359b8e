#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// The programmer's frames, the same in both directions: the start byte, the
// payload, and the CRC-16 of the two, low byte first. Lengths count the start
// byte and the payload, not the two CRC bytes; the frame on the line is two
// bytes longer. Nothing says how long a frame is: both sides know it from the
// command.
namespace vetlis::protocol {

constexpr std::uint8_t FrameStart = 0x3C; // '<'
constexpr std::size_t CrcLength = 2;
// The tool's frame buffers, both ways: room for the longest reply many times
// over; a request frame needs no more.
constexpr std::size_t FrameBufferSize = 512;
constexpr std::uint8_t ControlByte = 0xA0;
constexpr int BlockLength = 32;

constexpr std::uint8_t CmdDisconnect = 0x01;
constexpr std::uint8_t CmdIdentify = 0x02;
constexpr std::uint8_t CmdSelectChip = 0x10;

constexpr unsigned IdentifyReplyLength = 8;
constexpr unsigned DisconnectReplyLength = 2;
constexpr unsigned SelectReplyLength = 2;      // family code 1..3
constexpr unsigned DeselectReplyLength = 3;    // family code 0
constexpr unsigned DataReplyLength = 35;       // ReadBlock with 32 data bytes
constexpr unsigned StatusReplyLength = 3;      // WriteBlock, or ReadBlock refused
constexpr unsigned LongestReplyLength = DataReplyLength;

// Every request waits at most this long for its reply, in tenths of a second.
constexpr unsigned ReplyTimeout = 10;

// Where a reply's fields sit in its payload (the bytes after the start byte).
// Every reply begins with the code of the command it answers.
constexpr std::size_t RepliedCommandAt = 0;
constexpr std::size_t StatusAt = 1;          // status reply
constexpr std::size_t BlockDataAt = 2;       // data reply: 32 bytes
constexpr std::size_t VersionMajorAt = 1;    // identify reply
constexpr std::size_t VersionMinorAt = 2;
constexpr std::size_t SerialNumberAt = 3;    // four bytes

// Status values that the tool acts upon.
constexpr std::uint8_t StatusNoChip = 1;
constexpr std::uint8_t StatusWriteError = 2;

// Puts the start byte at frame[0] and the CRC of frame[0 .. length-1] behind
// them; frame holds at least length + 2 bytes.
void SealFrame(std::span<std::uint8_t> frame, std::size_t length);

// Whether bytes begin with a whole frame of the given length: the start byte,
// and the CRC where it belongs. Bytes after it are not looked at.
bool IsFrame(std::span<const std::uint8_t> bytes, std::size_t length);

} // namespace vetlis::protocol
