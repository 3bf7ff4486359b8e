#pragma once

#include <cstdint>

// The programmer's wire protocol: frame start, command codes, reply lengths.
// Lengths count the start byte and the payload, not the two CRC bytes.
namespace vetlis::protocol {

constexpr std::uint8_t FrameStart = 0x3C; // '<'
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

constexpr unsigned ReplyTimeout = 10;          // tenths of a second
// Select requests sent to bring the line back in step before giving up: time
// enough for a programmer that answers up to about four seconds late.
constexpr int ResyncAttempts = 4;

// WriteBlock reply status values that the tool acts upon.
constexpr std::uint8_t StatusNoChip = 1;
constexpr std::uint8_t StatusWriteError = 2;

} // namespace vetlis::protocol
