#include "BufferOperations.h"

#include <algorithm>
#include <memory>

namespace vetlis {

Outcome WriteKeepingGaps(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         const std::vector<bool>& gaps, WriteMode mode, OperationUi& ui)
{
    const std::uint32_t end = std::min<std::uint32_t>(image.ImageEnd, chip.ChipSize);
    const bool anyGap = std::any_of(gaps.begin(), gaps.begin() + std::min<std::size_t>(end, gaps.size()),
                                    [](bool gap) { return gap; });
    if (anyGap) {
        auto held = std::make_unique<MemoryImage>();
        if (const Outcome read = ReadChipContents(programmer, chip, *held, ui); read != Outcome::Done)
            return read;
        for (std::uint32_t i = 0; i < end && i < gaps.size(); ++i)
            if (gaps[i])
                image.Image[i] = held->Image[i];
    }
    return WriteChip(programmer, chip, image, ui, mode);
}

Outcome EraseChip(Programmer& programmer, const ChipParameters& chip, WriteMode mode, OperationUi& ui)
{
    auto erased = std::make_unique<MemoryImage>();
    erased->Image.fill(0xFF);
    erased->ImageEnd = chip.ChipSize;
    return WriteChip(programmer, chip, *erased, ui, mode);
}

} // namespace vetlis
