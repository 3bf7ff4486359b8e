#pragma once

#include "chip/ChipCatalogue.h"
#include "chip/OperationUi.h"
#include "chip/Operations.h"
#include "image/MemoryImage.h"

namespace vetlis {

class Programmer;

// The chip's erase: every byte 0xFF, written as a buffer of them.
Outcome EraseChip(Programmer& programmer, const ChipParameters& chip, WriteMode mode, OperationUi& ui);

} // namespace vetlis
