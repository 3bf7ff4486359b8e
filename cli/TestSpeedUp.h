#pragma once

#include "emulator/EmulatedProgrammers.h"
#include "production/StationTimings.h"

#include <chrono>
#include <optional>
#include <string_view>

namespace vetlis {

// A hook for the tool's own tests, of no use at the bench: with
// VETLIS_TEST_SPEEDUP=N in its environment vetlis-cli runs its link, its
// production line (and its asks of a database that went away) and its
// emulated line (the wire's pace, the page writes and the chip swaps) on a
// clock N times faster, so that the tests' scenarios of late, silent and
// swapped chips and of an absent database keep their meaning in a fraction of
// the time.
// Unset or empty: the bench's timings.
inline constexpr char SpeedUpVariable[] = "VETLIS_TEST_SPEEDUP";
// Beyond this the link's waits would come near a busy machine's scheduling.
inline constexpr int MostSpeedUp = 10;

// What vetlis-cli waits and pauses for.
struct CliTimings {
    // A production line's; Station.Link is every link's.
    StationTimings Station;
    // An emulated production line's.
    emu::LinePace EmulatedLine;
    // How often a production line's status is drawn, and the run looked at
    // for its end and for stop requests.
    std::chrono::milliseconds StatusRedraw{100};
    // How often a database that went away is asked again; none: the records' own.
    std::optional<std::chrono::milliseconds> DatabaseReconnectPause;
};

// The factor the variable's value asks for: 1 when it is empty; a whole
// number from 1 to MostSpeedUp in decimal digits; nothing for anything else.
std::optional<int> ParseSpeedUp(std::string_view value);

// The bench's timings on a clock factor times faster (1: the bench's own).
CliTimings TimingsSpedUp(int factor);

} // namespace vetlis
