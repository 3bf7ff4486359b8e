/*
 * Erases a chip by writing a full image of 0xFF through WriteChip(), whose outcome it hands back.
 */
#include "BufferOperations.h"

#include <memory>

namespace vetlis {

Outcome EraseChip(Programmer& programmer, const ChipParameters& chip, WriteMode mode, OperationUi& ui)
{
    auto erased = std::make_unique<MemoryImage>();
    erased->Image.fill(0xFF);
    erased->ImageEnd = chip.ChipSize;
    return WriteChip(programmer, chip, *erased, ui, mode);
}

} // namespace vetlis
