/*
 * Common steps for operations on a chip: clip the image to the chip, open the link and report a
 * failure to do so, and turn the final outcome into one closing message.
 */
#include "RunSteps.h"

#include "Messages.h"

#include <algorithm>

namespace vetlis {

std::uint32_t BoundImageEnd(MemoryImage& image, const ChipParameters& chip)
{
    // An image ending at 10000 on a chip of 8192 bytes is cut to 8192; a shorter one keeps its
    // end.
    image.ImageEnd = std::min(image.ImageEnd, chip.ChipSize);
    return image.ImageEnd;
}

Outcome StartRun(BlockWalker& walker, OperationUi& ui, Interruption::Work work)
{
    const Outcome outcome = walker.Open();
    if (outcome == Outcome::Interrupted)
        ui.ShowInterrupted({work, 0});
    else if (outcome != Outcome::Done)
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    return outcome;
}

void EndRun(Outcome outcome, OperationUi& ui, Interruption::Work work, std::uint32_t reached,
            const QString& failureText)
{
    switch (outcome) {
    case Outcome::Interrupted: ui.ShowInterrupted({work, reached}); break;
    case Outcome::Done: ui.ShowMessage(MsgDone, MessageType::Information); break;
    case Outcome::NoChip: ui.ShowMessage(MsgNoChip, MessageType::Error); break;
    case Outcome::NoLink: ui.ShowMessage(MsgNoLink, MessageType::Error); break;
    // Without a text the failure stays silent here, so one already reported is not shown twice.
    default:
        if (!failureText.isEmpty())
            ui.ShowMessage(failureText, MessageType::Error);
        break;
    }
    ui.SetProgress(0);
}

} // namespace vetlis
