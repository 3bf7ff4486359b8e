/*
 * Runs one operation's traffic with the chip. Open selects it, Walk cuts the address ranges into
 * steps and calls the operation's visitor for each, and the visitor comes back through Read and
 * Write, which repeat unanswered requests. The first outcome other than Done ends the walk and
 * goes to the caller unchanged.
 */
#include "BlockWalker.h"

#include "programmer/Programmer.h"
#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis {

BlockWalker::~BlockWalker()
{
    programmer_.Close();
}

Outcome BlockWalker::Open()
{
    if (programmer_.Select({chip_.FamilyCode(), chip_.AddressMode}, &ui_.Stop()))
        return Outcome::Done;
    Close();
    return ui_.StopRequested() ? Outcome::Interrupted : Outcome::NoLink;
}

void BlockWalker::Close()
{
    programmer_.Deselect();
}

Outcome BlockWalker::Walk(const ChipRanges& ranges, std::uint32_t step, const Visit& visit)
{
    std::uint32_t total = 0;
    for (const ChipRange& range : ranges)
        total += range.End - range.Start;
    ui_.SetProgressRange(total);
    ui_.SetProgress(0);
    reached_ = 0;
    for (const ChipRange& range : ranges) {
        for (std::uint32_t address = range.Start; address < range.End; address += step) {
            if (ui_.StopRequested())
                return Outcome::Interrupted;
            const std::uint32_t length = std::min(step, range.End - address);
            // Noted before the visit so that ReachedWithinStep can turn a chip address into
            // progress: with 64 bytes done and a step from 0x100, address 0x110 gives 80.
            stepBase_ = reached_;
            stepStart_ = address;
            if (const Outcome outcome = visit(address, length); outcome != Outcome::Done)
                return outcome;
            // Counted from stepBase_, since the visitor may already have moved reached_ within
            // this step; adding length to that would count bytes twice.
            reached_ = stepBase_ + length;
            ui_.SetProgress(reached_);
        }
    }
    return Outcome::Done;
}

Outcome BlockWalker::Unanswered() const
{
    return ui_.StopRequested() ? Outcome::Interrupted : Outcome::NoLink;
}

template <typename Request>
Outcome BlockWalker::Retried(const Request& request)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        switch (request()) {
        case BlockAnswer::Answered: return Outcome::Done;
        case BlockAnswer::NoChip: return Outcome::NoChip;
        // Ends the request at once; only NoReply leads to another attempt.
        case BlockAnswer::OutOfStep: return Unanswered();
        case BlockAnswer::NoReply: break;
        }
        if (ui_.StopRequested())
            return Outcome::Interrupted;
    }
    return Outcome::NoLink;
}

Outcome BlockWalker::Read(std::uint32_t address, std::span<std::uint8_t> into)
{
    return Retried([&] { return programmer_.ReadBlock(chip_.ReadCommand, address, into, &ui_.Stop()); });
}

Outcome BlockWalker::Write(std::uint32_t address, std::span<const std::uint8_t> data)
{
    std::uint8_t status = 0;
    const Outcome outcome =
        Retried([&] { return programmer_.WriteBlock(chip_.WriteCommand, address, data, status, &ui_.Stop()); });
    // A write error is still an answer, so Retried ends with Done and the page is not sent again;
    // the status then decides.
    return outcome == Outcome::Done && status == protocol::StatusWriteError ? Outcome::Failed : outcome;
}

} // namespace vetlis
