#include "Messages.h"
#include "RunSteps.h"

#include "link/Programmer.h"
#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis {

// The image end is exclusive: exactly the loaded bytes are written, bounded by the chip.
Outcome WriteChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                  OperationUi& ui)
{
    const std::uint32_t end = BoundImageEnd(image, chip);
    BlockExchange exchange(programmer, ui.Stop());
    if (const Outcome start = StartRun(exchange, chip, end, ui, Interruption::Work::Write); start != Outcome::Done)
        return start;
    Outcome outcome = Outcome::Done;
    std::uint32_t address = 0;
    while (address < end) {
        if (ui.StopRequested()) {
            outcome = Outcome::Interrupted;
            break;
        }
        // Every chunk but the last is one whole page, so none crosses a page boundary.
        const auto count = static_cast<std::uint8_t>(std::min<std::uint32_t>(chip.PageSize, end - address));
        std::uint8_t status = 0;
        const auto result = exchange.WriteBlock(chip.WriteCommand, address,
                                                image.Image.data() + address, count, status);
        if (result != BlockExchange::Result::Answered) {
            outcome = FailureOf(result);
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

    EndRun(outcome, ui, Interruption::Work::Write, address, MsgWriteError);
    return outcome;
}

} // namespace vetlis
