#include "RunSteps.h"

#include "Messages.h"

#include <algorithm>

namespace vetlis {

std::uint32_t BoundImageEnd(MemoryImage& image, const ChipParameters& chip)
{
    image.ImageEnd = std::min(image.ImageEnd, chip.ChipSize);
    return image.ImageEnd;
}

Outcome FailureOf(BlockExchange::Result result)
{
    return result == BlockExchange::Result::NoChip ? Outcome::NoChip : Outcome::NoLink;
}

bool StartRun(BlockExchange& exchange, const ChipParameters& chip, std::uint32_t bytes, OperationUi& ui)
{
    if (!exchange.Open(chip)) {
        ui.ShowMessage(MsgNoLink, MessageType::Error);
        return false;
    }
    ui.SetProgressRange(bytes);
    ui.SetProgress(0);
    return true;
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
