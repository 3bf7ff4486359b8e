#pragma once

#include "link/LinkTimings.h"
#include "protocol/FrameFormat.h"

#include <chrono>

namespace vetlis {

// How a station paces itself and its link. The defaults are the bench's; tests
// run the same scenarios on a faster clock by passing shorter ones.
struct StationTimings {
    LinkTimings Link;
    // About three looks into the socket a second.
    std::chrono::milliseconds PollPause{330};
    // A lost programmer is asked for again this often.
    std::chrono::milliseconds SearchPause{3000};
    // After StopNow a programmer still answering ends its chip at the next
    // block within this time; one that does not has its wait cut short.
    std::chrono::milliseconds StopNowGrace{300};
    // How often the station looks at the clock while the link waits.
    std::chrono::milliseconds WatchInterval{100};
    // A chip's blocks follow each other within milliseconds: a programmer whose
    // reply to one has not come within the one wait for it is shown as silent
    // at once, while its retries go on.
    std::chrono::milliseconds Silence() const { return Link.Tenth * protocol::ReplyTimeout; }
    // After a wait that ran out: the line must be this long quiet before the
    // next request, so a reply up to about two seconds late is not taken for
    // its answer.
    std::chrono::milliseconds LateReplyQuiet{1000};

    // Every pause and wait on a clock factor times faster, the link's too
    // (see LinkTimings::SpedUp): the tool's tests run the bench's scenarios so.
    StationTimings SpedUp(int factor) const
    {
        StationTimings faster = *this;
        faster.Link = Link.SpedUp(factor);
        faster.PollPause = PollPause / factor;
        faster.SearchPause = SearchPause / factor;
        faster.StopNowGrace = StopNowGrace / factor;
        faster.WatchInterval = WatchInterval / factor;
        faster.LateReplyQuiet = LateReplyQuiet / factor;
        return faster;
    }

    friend bool operator==(const StationTimings&, const StationTimings&) = default;
};

} // namespace vetlis
