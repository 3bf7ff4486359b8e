/*
 * Groups reply bytes into USB packets in one pass over their arrival times.
 */
#include "UsbAdapter.h"

namespace vetlis::emu {

namespace {

Clock::time_point NextTick(Clock::time_point after, Clock::duration latency)
{
    // Latency must not be zero. At 16 ms, a byte arriving at 35 ms and one arriving exactly at 32
    // ms both leave at 48 ms.
    const Clock::duration since = after.time_since_epoch();
    return Clock::time_point((since / latency + 1) * latency);
}

} // namespace

std::vector<UsbPacket> UsbPackets(std::span<const Clock::time_point> arrivals, Clock::duration latency)
{
    std::vector<UsbPacket> packets;
    std::size_t begin = 0;
    Clock::time_point tick{};
    for (std::size_t i = 0; i < arrivals.size(); ++i) {
        // The open packet left before this byte came, so the byte starts the next packet.
        if (i > begin && tick <= arrivals[i]) {
            packets.push_back({begin, i, tick});
            begin = i;
        }
        if (i == begin)
            tick = NextTick(arrivals[i], latency);
        if (i + 1 - begin == UsbPacketData) {
            // A full packet leaves with its last byte, without waiting for the tick.
            packets.push_back({begin, i + 1, arrivals[i]});
            begin = i + 1;
        }
    }
    if (begin < arrivals.size())
        packets.push_back({begin, arrivals.size(), tick});
    return packets;
}

} // namespace vetlis::emu
