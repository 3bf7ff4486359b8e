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

void ShowOutcome(Outcome outcome, OperationUi& ui)
{
    switch (outcome) {
    case Outcome::Done: ui.ShowMessage(MsgDone, MessageType::Information); break;
    case Outcome::NoChip: ui.ShowMessage(MsgNoChip, MessageType::Error); break;
    case Outcome::NoLink: ui.ShowMessage(MsgNoLink, MessageType::Error); break;
    default: break;
    }
}

} // namespace vetlis
