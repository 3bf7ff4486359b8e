#pragma once

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "chip/Operations.h"
#include "image/MemoryImage.h"

#include <vector>

namespace vetlis {

class Programmer;

// The buffer's write of addresses 0 .. ImageEnd-1, in the mode asked (only the
// pages that differ, or every page). gaps (one flag an address, or empty) are
// filled from the chip first: a HEX file's gaps kept as the chip holds them.
// The chip is read for that only when there is a gap below its size.
Outcome WriteKeepingGaps(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         const std::vector<bool>& gaps, WriteMode mode, OperationUi& ui);

// The chip's erase: every byte 0xFF, written as a buffer of them.
Outcome EraseChip(Programmer& programmer, const ChipParameters& chip, WriteMode mode, OperationUi& ui);

} // namespace vetlis
