/*
 * Compares a chip with the loaded image block by block and stops at the first byte that differs.
 * CompareChip bounds the image end, opens the link through StartRun, reads and compares in a loop,
 * closes the link and only then reports. A mismatch is kept in a local value until that point.
 * EndRun stays silent for it, because ShowMismatch has already told it.
 */
#include "Messages.h"
#include "RunSteps.h"

#include "protocol/FrameFormat.h"

#include <algorithm>
#include <array>
#include <optional>

namespace vetlis {

namespace {

struct Mismatch {
    std::uint32_t Address;
    std::uint8_t Expected;
    std::uint8_t Received;
};

} // namespace

QString MismatchMessage(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    // The widths are minimums filled with zeros: address 16 prints as 0x0010.
    return QString::asprintf("Несовпадение по адресу 0x%04x, ожидалось: 0x%02x, получено: 0x%02x",
                             address, expected, received);
}

void OperationUi::ShowMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    ShowMessage(MismatchMessage(address, expected, received), MessageType::Error);
}

// Compares exactly the loaded bytes (the image end is exclusive), bounded by the chip.
Outcome CompareChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                    OperationUi& ui)
{
    // With an empty image the end is 0, so no block is read and the run ends as Done.
    const std::uint32_t end = BoundImageEnd(image, chip);
    BlockExchange exchange(programmer, ui.Stop());
    if (const Outcome start = StartRun(exchange, chip, end, ui, Interruption::Work::Compare); start != Outcome::Done)
        return start;
    Outcome outcome = Outcome::Done;
    std::optional<Mismatch> mismatch;
    std::array<std::uint8_t, protocol::BlockLength> block{};
    std::uint32_t start = 0;
    for (; start < end && outcome == Outcome::Done; start += protocol::BlockLength) {
        if (ui.StopRequested()) {
            outcome = Outcome::Interrupted;
            break;
        }
        const auto result = exchange.ReadBlock(chip.ReadCommand, start, block);
        if (result != BlockExchange::Result::Answered) {
            outcome = FailureOf(result);
            break;
        }
        // The last block may reach past the loaded bytes: with end 100, the block at 96 is
        // compared for 96 to 99 only.
        const std::uint32_t stop = std::min<std::uint32_t>(end, start + protocol::BlockLength);
        for (std::uint32_t address = start; address < stop; ++address) {
            const std::uint8_t found = block[address - start];
            if (image.Image[address] != found) {
                mismatch = Mismatch{address, image.Image[address], found};
                outcome = Outcome::Failed;
                // Leaves just the byte loop; the changed outcome then ends the block loop, and the
                // progress stays where it was.
                break;
            }
        }
        if (outcome == Outcome::Done)
            ui.SetProgress(stop);
    }
    exchange.Close();

    // Told once the chip is deselected and the port closed: the person may
    // take the chip out while the message is up.
    if (mismatch)
        ui.ShowMismatch(mismatch->Address, mismatch->Expected, mismatch->Received);
    // start moves in whole blocks and can pass the end: with end 100 it finishes at 128, and the
    // smaller value is reported.
    EndRun(outcome, ui, Interruption::Work::Compare, std::min(start, end));
    return outcome;
}

} // namespace vetlis
