#pragma once

#include "chip/Operations.h"

namespace vetlis {

// vetlis-cli's exit codes, for scripts and production lines to tell apart.
enum ExitCode : int {
    ExitDone = 0,
    ExitNoChip = 1,
    ExitFailed = 2,        // write error or mismatch; produce: a chip failed
    ExitNoLink = 3,        // produce: a programmer was lost
    ExitFileOrPort = 4,    // produce: the counter or log cannot be kept
    ExitDeclined = 5,      // the overwrite question answered No
    ExitNumbersUsedUp = 6, // produce: the serial number field has no number left
    ExitUsage = 64,
    ExitSignalBase = 128,  // + the signal's number, as if the signal had ended the process
};

// An operation's outcome as an exit code; one stopped by a signal ends as the
// signal would have ended the process.
int ExitCodeOf(Outcome outcome, int caughtSignal);

} // namespace vetlis
