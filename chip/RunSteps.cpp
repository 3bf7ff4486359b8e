/*
 * Holds the beginning and the end that the chip operations share, so that link results become
 * outcomes and messages in one way. StartRun opens the link and resets the progress, the operation
 * moves its blocks and closes the link, and EndRun then gives the closing message.
 */
#include "RunSteps.h"

#include "Messages.h"

#include <algorithm>

namespace vetlis {

std::uint32_t BoundImageEnd(MemoryImage& image, const ChipParameters& chip)
{
    // The smaller end is written back: 10000 loaded bytes and an 8192-byte chip leave 8192.
    image.ImageEnd = std::min(image.ImageEnd, chip.ChipSize);
    return image.ImageEnd;
}

Outcome FailureOf(BlockExchange::Result result)
{
    // Meant for failures only: Answered would fall into the default and come out as NoLink.
    switch (result) {
    case BlockExchange::Result::NoChip: return Outcome::NoChip;
    case BlockExchange::Result::Stopped: return Outcome::Interrupted;
    default: return Outcome::NoLink;
    }
}

Outcome OpenFailure(const OperationUi& ui)
{
    // Open returns a bare false, so the stop request tells the two causes apart.
    return ui.StopRequested() ? Outcome::Interrupted : Outcome::NoLink;
}

Outcome StartRun(BlockExchange& exchange, const ChipParameters& chip, std::uint32_t bytes, OperationUi& ui,
                 Interruption::Work work)
{
    if (!exchange.Open(chip)) {
        const Outcome outcome = OpenFailure(ui);
        if (outcome == Outcome::Interrupted)
            ui.ShowInterrupted({work, 0});
        else
            ui.ShowMessage(MsgNoLink, MessageType::Error);
        // The message has been given by now, so callers return this outcome without calling
        // EndRun.
        return outcome;
    }
    ui.SetProgressRange(bytes);
    ui.SetProgress(0);
    return Outcome::Done;
}

void EndRun(Outcome outcome, OperationUi& ui, Interruption::Work work, std::uint32_t reached,
            const QString& failureText)
{
    switch (outcome) {
    case Outcome::Interrupted: ui.ShowInterrupted({work, reached}); break;
    case Outcome::Done: ui.ShowMessage(MsgDone, MessageType::Information); break;
    case Outcome::NoChip: ui.ShowMessage(MsgNoChip, MessageType::Error); break;
    case Outcome::NoLink: ui.ShowMessage(MsgNoLink, MessageType::Error); break;
    default:
        if (!failureText.isEmpty())
            ui.ShowMessage(failureText, MessageType::Error);
        break;
    }
    ui.SetProgress(0);
}

} // namespace vetlis
