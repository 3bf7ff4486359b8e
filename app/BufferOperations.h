#pragma once

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "chip/Operations.h"
#include "image/MemoryImage.h"

#include <vector>

namespace vetlis {

class Programmer;

// Which pages a write of the buffer sends: those that differ from what the
// chip holds, or every one.
enum class WritePages { Differing, Every };

// The buffer's write, the one place it meets the chip's write: addresses
// 0 .. ImageEnd-1 of image.
Outcome WriteBufferToChip(Programmer& programmer, const ChipParameters& chip, MemoryImage& image, WritePages pages,
                          OperationUi& ui);

// gaps (one flag an address, or empty) filled from the chip before the write:
// a HEX file's gaps kept as the chip holds them. The chip is read first only
// when there is a gap below its size.
Outcome WriteKeepingGaps(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         const std::vector<bool>& gaps, WritePages pages, OperationUi& ui);

// The chip's erase: every byte 0xFF, written as a buffer of them.
Outcome EraseChip(Programmer& programmer, const ChipParameters& chip, WritePages pages, OperationUi& ui);

} // namespace vetlis
