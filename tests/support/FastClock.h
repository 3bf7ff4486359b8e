#pragma once

// The scenarios of slow, late and silent programmers on a faster clock: the
// link's waits and the faults' delays shortened alike, so every late reply
// stands to the reply wait as it does on the wire, at a fifth of the time.

#include "link/LinkTimings.h"
#include "production/StationTimings.h"

#include <chrono>

namespace vetlis {

constexpr int FastClockSpeedUp = 5;

// A time on the wire as it passes on the fast clock.
constexpr std::chrono::milliseconds OnFastClock(std::chrono::milliseconds wire)
{
    return wire / FastClockSpeedUp;
}

inline LinkTimings FastLinkTimings()
{
    return LinkTimings{}.SpedUp(FastClockSpeedUp);
}

inline StationTimings FastStationTimings()
{
    return StationTimings{}.SpedUp(FastClockSpeedUp);
}

} // namespace vetlis
