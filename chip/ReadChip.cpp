#include "Messages.h"
#include "RunSteps.h"

#include "image/ImageWriters.h"
#include "protocol/FrameFormat.h"

#include <memory>

namespace vetlis {

namespace {

// Reads every block of the chip into the first ChipSize bytes of into; reached
// tells how far it got.
Outcome ReadAllBlocks(Programmer& programmer, const ChipParameters& chip, MemoryImage& into,
                      OperationUi& ui, std::uint32_t& reached)
{
    reached = 0;
    BlockWalker walker(programmer, chip, ui);
    if (const Outcome open = walker.Open(); open != Outcome::Done)
        return open;
    const Outcome outcome = walker.Walk({{0, chip.ChipSize}}, protocol::BlockLength,
                                        [&](std::uint32_t address, std::uint32_t length) {
                                            return walker.Read(address, std::span(into.Image.data() + address, length));
                                        });
    walker.Close();
    reached = walker.Reached();
    return outcome;
}

} // namespace

Outcome ReadChipContents(Programmer& programmer, const ChipParameters& chip, MemoryImage& contents,
                         OperationUi& ui)
{
    std::uint32_t reached = 0;
    const Outcome outcome = ReadAllBlocks(programmer, chip, contents, ui, reached);
    if (outcome == Outcome::Done) {
        contents.ImageEnd = chip.ChipSize;
        // Success is silent here, so the bar is reset directly; EndRun would also say "OK!".
        ui.SetProgress(0);
    } else {
        EndRun(outcome, ui, Interruption::Work::ReadContents, reached);
    }
    return outcome;
}

// Nothing is destroyed before the whole chip has arrived: the blocks go to a
// scratch image, which replaces the target file and then the image only once
// complete.
Outcome ReadChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                 const std::filesystem::path& target, ReplaceTarget replace,
                 const std::function<ImageFormat()>& formatAtSave, OperationUi& ui)
{
    if (replace == ReplaceTarget::AskFirst && !ui.Ask(MsgOverwrite))
        return Outcome::Declined;

    // Begun before the chip is read, so a target that cannot be opened is told at once and not
    // after a long read.
    std::optional<PendingSave> save = PendingSave::Begin(target);
    if (!save) {
        ui.ShowMessage(MsgCannotOpen, MessageType::Error);
        return Outcome::FileError;
    }

    // Starts as a copy of the image, so the bytes above ChipSize keep their values when the whole
    // scratch image is copied back.
    auto scratch = std::make_unique<MemoryImage>(image);
    std::uint32_t reached = 0;
    Outcome outcome = ReadAllBlocks(programmer, chip, *scratch, ui, reached);
    if (outcome == Outcome::Done) {
        if (save->Commit(formatAtSave(), *scratch, chip.ChipSize)) {
            scratch->ImageEnd = chip.ChipSize;
            image = *scratch;
        } else {
            outcome = Outcome::FileError;
        }
    }
    // MsgCannotWrite is heard only for FileError, since the other outcomes that can come here have
    // their own words in EndRun.
    EndRun(outcome, ui, Interruption::Work::ReadToFile, reached, MsgCannotWrite);
    return outcome;
}

} // namespace vetlis
