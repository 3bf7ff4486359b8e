#pragma once

#include <algorithm>
#include <chrono>

namespace vetlis {

// How long the link gives the programmer and the line. The defaults are the
// real wire's, which a person at the bench relies on; tests run the same
// scenarios on a faster clock by passing shorter ones.
struct LinkTimings {
    // The programmer's reply waits are counted in tenths of a second.
    std::chrono::milliseconds Tenth{100};
    // How long the line must stay silent before the tool believes a reply is
    // complete and nothing more is coming: well above the time a USB adapter may
    // hold back the tail of a reply (16 ms by default).
    std::chrono::milliseconds QuietTime{50};
    // After a stop request the exchange under way has this long to finish, so a
    // programmer that answers still has its last block told.
    std::chrono::milliseconds StopGrace{100};
    // After a closing request whose reply did not come: the line is let run
    // quiet this long, so a late reply is not read by the next operation.
    std::chrono::milliseconds DrainQuiet{250};

    // The same scenarios on a clock factor (1 or more) times faster, for the
    // tool's tests: the reply waits and the quiet after a closing request
    // shortened alike, so a late reply stands to its wait as it does on the
    // wire. The quiet that ends a reply stays above the few milliseconds
    // between the pieces of a split reply and a busy machine's scheduling,
    // which the wire's USB adapters do not have to reckon with; the grace
    // after a stop covers one exchange at the wire's own pace, which stays.
    LinkTimings SpedUp(int factor) const
    {
        LinkTimings faster = *this;
        faster.Tenth = Tenth / factor;
        faster.DrainQuiet = DrainQuiet / factor;
        faster.QuietTime = std::max(QuietTime / factor, std::chrono::milliseconds(20));
        return faster;
    }

    friend bool operator==(const LinkTimings&, const LinkTimings&) = default;
};

} // namespace vetlis
