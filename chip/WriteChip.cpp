#include "BlockExchange.h"
#include "Messages.h"
#include "Operations.h"

#include "link/ProgrammerLink.h"
#include "link/Protocol.h"

#include <algorithm>

namespace vetlis {

// The image end is exclusive: exactly the loaded bytes are written, bounded by the chip.
Outcome WriteChip(ProgrammerLink& link, const ChipParameters& chip, MemoryImage& image,
                  OperationUi& ui)
{
    image.ImageEnd = std::min(image.ImageEnd, chip.ChipSize);
    const std::uint32_t end = image.ImageEnd;

    BlockExchange exchange(link);
    if (!exchange.Open(chip.FamilyCode(), chip.AddressMode)) {
        exchange.Close();
        ui.ShowMessage(MsgNoLink, MessageType::Error);
        return Outcome::NoLink;
    }

    ui.SetProgressRange(end);
    ui.SetProgress(0);
    Outcome outcome = Outcome::Done;
    for (std::uint32_t address = 0; address < end;) {
        // Every chunk but the last is one whole page, so none crosses a page boundary.
        const auto count = static_cast<std::uint8_t>(std::min<std::uint32_t>(chip.PageSize, end - address));
        std::uint8_t status = 0;
        const auto result = exchange.WriteBlock(chip.WriteCommand, address,
                                                image.Image.data() + address, count, status);
        if (result == BlockExchange::Result::NoLink) {
            outcome = Outcome::NoLink;
            break;
        }
        if (result == BlockExchange::Result::NoChip) {
            outcome = Outcome::NoChip;
            break;
        }
        if (status == protocol::StatusWriteError) {
            outcome = Outcome::Failed;
            break;
        }
        address += count;
        ui.SetProgress(address);
    }
    exchange.Close();

    switch (outcome) {
    case Outcome::Done: ui.ShowMessage(MsgDone, MessageType::Information); break;
    case Outcome::NoChip: ui.ShowMessage(MsgNoChip, MessageType::Error); break;
    case Outcome::Failed: ui.ShowMessage(MsgWriteError, MessageType::Error); break;
    default: ui.ShowMessage(MsgNoLink, MessageType::Error); break;
    }
    ui.SetProgress(0);
    return outcome;
}

} // namespace vetlis
