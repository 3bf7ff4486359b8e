#include "Messages.h"
#include "RunSteps.h"

#include "protocol/FrameFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

namespace vetlis {

namespace {

using protocol::BlockLength;

// Reading ahead pays while pages turn out equal. Once this many steps in a row
// differed in every page it stops; it looks again after a pause that doubles
// each time it finds them differing still, so a chip where every page differs
// spends a few dozen block reads on looking.
constexpr int DifferingStepsBeforePause = 4;
constexpr int FirstPause = 8;
constexpr int LongestPause = 512;
// A step is a page, or a block where pages are smaller: a page holds at most 255 bytes.
constexpr std::size_t LongestStep = 256;

class ReadAhead {
public:
    bool Wanted() const { return pauseLeft_ == 0; }
    void Skipped() { --pauseLeft_; }
    void Looked(bool everyPageDiffered)
    {
        if (!everyPageDiffered) {
            differingSteps_ = 0;
            pause_ = FirstPause;
            return;
        }
        if (++differingSteps_ < DifferingStepsBeforePause)
            return;
        pauseLeft_ = pause_;
        pause_ = std::min(pause_ * 2, LongestPause);
        // One differing look after a pause is enough to pause again.
        differingSteps_ = DifferingStepsBeforePause - 1;
    }

private:
    int differingSteps_ = 0;
    int pause_ = FirstPause;
    int pauseLeft_ = 0;
};

// The whole blocks around what was sent, merged with the ranges before.
void AddWritten(ChipRanges& written, std::uint32_t start, std::uint32_t end)
{
    const std::uint32_t blockStart = start / BlockLength * BlockLength;
    const std::uint32_t blockEnd = (end + BlockLength - 1) / BlockLength * BlockLength;
    if (!written.empty() && written.back().End >= blockStart)
        written.back().End = std::max(written.back().End, blockEnd);
    else
        written.push_back({blockStart, blockEnd});
}

class PageWriter {
public:
    PageWriter(BlockWalker& walker, const ChipParameters& chip, const MemoryImage& image, ChipRanges& written)
        : walker_(walker), chip_(chip), image_(image), written_(written)
    {
    }

    // Sends the pages of the step; with the chip's bytes known, only those that differ.
    Outcome Pages(std::uint32_t address, std::uint32_t length, const std::uint8_t* onChip = nullptr)
    {
        everyPageDiffered_ = true;
        for (std::uint32_t page = address; page < address + length; page += chip_.PageSize) {
            const std::uint32_t count = std::min<std::uint32_t>(chip_.PageSize, address + length - page);
            const std::uint8_t* bytes = image_.Image.data() + page;
            if (onChip && std::memcmp(onChip + (page - address), bytes, count) == 0) {
                everyPageDiffered_ = false;
                continue;
            }
            if (walker_.StopRequested()) {
                walker_.ReachedWithinStep(page);
                return Outcome::Interrupted;
            }
            if (const Outcome sent = walker_.Write(page, std::span(bytes, count)); sent != Outcome::Done) {
                walker_.ReachedWithinStep(page);
                return sent;
            }
            AddWritten(written_, page, page + count);
        }
        return Outcome::Done;
    }

    // Whether the last step compared found no page equal.
    bool EveryPageDiffered() const { return everyPageDiffered_; }

private:
    BlockWalker& walker_;
    const ChipParameters& chip_;
    const MemoryImage& image_;
    ChipRanges& written_;
    bool everyPageDiffered_ = true;
};

} // namespace

// The image end is exclusive: exactly the loaded bytes are written, bounded by the chip.
Outcome WriteChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image, OperationUi& ui,
                  WriteMode mode, ChipRanges* written)
{
    const std::uint32_t end = BoundImageEnd(image, chip);
    ChipRanges sent;
    BlockWalker walker(programmer, chip, ui);
    if (const Outcome start = StartRun(walker, ui, Interruption::Work::Write); start != Outcome::Done)
        return start;
    PageWriter writer(walker, chip, image, sent);
    Outcome outcome = Outcome::Done;
    if (mode == WriteMode::EveryPage) {
        // Every step is one whole page, so none crosses a page boundary.
        outcome = walker.Walk({{0, end}}, chip.PageSize,
                              [&](std::uint32_t address, std::uint32_t length) { return writer.Pages(address, length); });
    } else {
        // Steps of whole blocks and whole pages both: a page's bytes are read
        // in one step with it.
        const std::uint32_t step = std::max<std::uint32_t>(BlockLength, chip.PageSize);
        std::array<std::uint8_t, LongestStep> onChip{};
        ReadAhead readAhead;
        outcome = walker.Walk({{0, end}}, step, [&](std::uint32_t address, std::uint32_t length) {
            if (!readAhead.Wanted()) {
                readAhead.Skipped();
                return writer.Pages(address, length);
            }
            for (std::uint32_t block = 0; block < length; block += BlockLength)
                if (const Outcome read = walker.Read(address + block, std::span(onChip.data() + block, BlockLength));
                    read != Outcome::Done)
                    return read;
            const Outcome pages = writer.Pages(address, length, onChip.data());
            readAhead.Looked(writer.EveryPageDiffered());
            return pages;
        });
    }
    walker.Close();
    if (written)
        *written = std::move(sent);

    EndRun(outcome, ui, Interruption::Work::Write, walker.Reached(), MsgWriteError);
    return outcome;
}

Outcome WriteKeepingGaps(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         const std::vector<bool>& gaps, WriteMode mode, OperationUi& ui, ChipRanges* written)
{
    const std::uint32_t end = std::min<std::uint32_t>(image.ImageEnd, chip.ChipSize);
    const auto below = gaps.begin() + std::min<std::size_t>(end, gaps.size());
    if (std::find(gaps.begin(), below, true) != below) {
        auto held = std::make_unique<MemoryImage>();
        if (const Outcome read = ReadChipContents(programmer, chip, *held, ui); read != Outcome::Done)
            return read;
        for (std::uint32_t i = 0; i < end && i < gaps.size(); ++i)
            if (gaps[i])
                image.Image[i] = held->Image[i];
    }
    return WriteChip(programmer, chip, image, ui, mode, written);
}

} // namespace vetlis
