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
    LinkTimings timings;
    timings.Tenth = OnFastClock(timings.Tenth);
    timings.DrainQuiet = OnFastClock(timings.DrainQuiet);
    // Still well above the few milliseconds between the pieces of a split
    // reply and a busy machine's scheduling, which the wire's USB adapters
    // do not have to reckon with.
    timings.QuietTime = std::chrono::milliseconds(20);
    return timings;
}

inline StationTimings FastStationTimings()
{
    StationTimings timings;
    timings.Link = FastLinkTimings();
    timings.PollPause = OnFastClock(timings.PollPause);
    timings.SearchPause = OnFastClock(timings.SearchPause);
    timings.StopNowGrace = OnFastClock(timings.StopNowGrace);
    timings.WatchInterval = OnFastClock(timings.WatchInterval);
    timings.Silence = OnFastClock(timings.Silence);
    timings.LateReplyQuiet = OnFastClock(timings.LateReplyQuiet);
    return timings;
}

} // namespace vetlis
