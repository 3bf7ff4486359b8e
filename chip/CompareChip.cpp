#include "BlockExchange.h"
#include "Messages.h"
#include "Operations.h"

#include "link/Protocol.h"

#include <algorithm>
#include <array>

namespace vetlis {

QString MismatchMessage(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    return QString::asprintf("Несовпадение по адресу 0x%04x, ожидалось: 0x%02x, получено: 0x%02x",
                             address, expected, received);
}

// Compares exactly the loaded bytes (the image end is exclusive), bounded by the chip.
Outcome CompareChip(ProgrammerLink& link, const ChipParameters& chip, MemoryImage& image,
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
    std::array<std::uint8_t, protocol::BlockLength> block{};
    for (std::uint32_t start = 0; start < end && outcome == Outcome::Done; start += protocol::BlockLength) {
        const auto result = exchange.ReadBlock(chip.ReadCommand, start, block);
        if (result != BlockExchange::Result::Answered) {
            outcome = result == BlockExchange::Result::NoChip ? Outcome::NoChip : Outcome::NoLink;
            break;
        }
        const std::uint32_t stop = std::min<std::uint32_t>(end, start + protocol::BlockLength);
        for (std::uint32_t address = start; address < stop; ++address) {
            const std::uint8_t found = block[address - start];
            if (image.Image[address] != found) {
                // Shown at once, while the chip is still selected.
                ui.ShowMessage(MismatchMessage(address, image.Image[address], found), MessageType::Error);
                outcome = Outcome::Failed;
                break;
            }
        }
        if (outcome == Outcome::Done)
            ui.SetProgress(stop);
    }
    exchange.Close();

    if (outcome == Outcome::Done)
        ui.ShowMessage(MsgDone, MessageType::Information);
    else if (outcome == Outcome::NoChip)
        ui.ShowMessage(MsgNoChip, MessageType::Error);
    else if (outcome == Outcome::NoLink)
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    ui.SetProgress(0);
    return outcome;
}

} // namespace vetlis
