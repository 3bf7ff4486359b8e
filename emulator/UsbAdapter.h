#pragma once

#include "TerminalLine.h"

#include <chrono>
#include <cstddef>
#include <span>
#include <vector>

namespace vetlis::emu {

// An FTDI-style USB serial adapter between the programmer's UART and the tool.
// Bytes that have come in over the UART wait in the chip until a USB packet
// fills (UsbPacketData bytes besides its two status bytes) or the chip's free
// running latency timer ticks, whichever comes first.
constexpr std::size_t UsbPacketData = 62;

struct UsbPacket {
    std::size_t Begin;        // bytes [Begin, End) of the reply
    std::size_t End;
    Clock::time_point At;     // when the tool can read them
};

// The packets that carry bytes arriving at the given moments (in order, never
// decreasing) to the tool. The timer ticks at whole multiples of latency on
// the clock; a byte arriving on a tick waits for the next one.
std::vector<UsbPacket> UsbPackets(std::span<const Clock::time_point> arrivals, Clock::duration latency);

} // namespace vetlis::emu
