/*
 * Checks the chip against the loaded image block by block and stops at the first differing byte.
 * The visitor given to the walk keeps that byte aside, because the walk itself returns only an
 * outcome, and it is reported after the link is closed.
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

// The given ranges within 0 .. end-1.
ChipRanges Within(const ChipRanges& ranges, std::uint32_t end)
{
    // With end 100, the range 96 to 160 becomes 96 to 100, and one starting at 128 is dropped.
    ChipRanges within;
    for (const ChipRange& range : ranges)
        if (range.Start < end)
            within.push_back({range.Start, std::min(range.End, end)});
    return within;
}

} // namespace

QString MismatchMessage(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    // Four hex digits are a minimum: 0x12345 is printed with all five.
    return QString::asprintf("Несовпадение по адресу 0x%04x, ожидалось: 0x%02x, получено: 0x%02x",
                             address, expected, received);
}

void OperationUi::ShowMismatch(std::uint32_t address, std::uint8_t expected, std::uint8_t received)
{
    ShowMessage(MismatchMessage(address, expected, received), MessageType::Error);
}

// Compares exactly the loaded bytes (the image end is exclusive), bounded by the chip.
Outcome CompareChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image, OperationUi& ui,
                    const ChipRanges* only)
{
    const std::uint32_t end = BoundImageEnd(image, chip);
    BlockWalker walker(programmer, chip, ui);
    if (const Outcome start = StartRun(walker, ui, Interruption::Work::Compare); start != Outcome::Done)
        return start;
    std::optional<Mismatch> mismatch;
    std::array<std::uint8_t, protocol::BlockLength> block{};
    // An empty list in only, or an image end of 0, gives no steps, so the walk ends as Done
    // without reading a block.
    const ChipRanges ranges = only ? Within(*only, end) : ChipRanges{{0, end}};
    const Outcome outcome = walker.Walk(ranges, protocol::BlockLength, [&](std::uint32_t start, std::uint32_t length) {
        if (const Outcome read = walker.Read(start, block); read != Outcome::Done)
            return read;
        // A whole block is read even for a short last step, but only length bytes count: with an
        // end of 100, the step at 96 compares 4 bytes and ignores the other 28.
        for (std::uint32_t offset = 0; offset < length; ++offset) {
            if (image.Image[start + offset] != block[offset]) {
                mismatch = Mismatch{start + offset, image.Image[start + offset], block[offset]};
                // Ending the step here leaves Reached at the step's start, not at the differing
                // byte.
                return Outcome::Failed;
            }
        }
        return Outcome::Done;
    });
    walker.Close();

    // Told once the chip is deselected and the port closed: the person may
    // take the chip out while the message is up.
    if (mismatch)
        ui.ShowMismatch(mismatch->Address, mismatch->Expected, mismatch->Received);
    EndRun(outcome, ui, Interruption::Work::Compare, walker.Reached());
    return outcome;
}

} // namespace vetlis
