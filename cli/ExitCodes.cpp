/*
 * Turns an operation's outcome into the number the process exits with.
 */
#include "ExitCodes.h"

namespace vetlis {

int ExitCodeOf(Outcome outcome, int caughtSignal)
{
    switch (outcome) {
    case Outcome::Done: return ExitDone;
    case Outcome::NoChip: return ExitNoChip;
    case Outcome::Failed: return ExitFailed;
    case Outcome::NoLink: return ExitNoLink;
    case Outcome::FileError: return ExitFileOrPort;
    case Outcome::Declined: return ExitDeclined;
    // SIGINT, number 2, gives 128 + 2 = 130; an interruption without a signal counts as a file or
    // port error.
    case Outcome::Interrupted: return caughtSignal != 0 ? ExitSignalBase + caughtSignal : ExitFileOrPort;
    }
    return ExitFileOrPort;
}

} // namespace vetlis
