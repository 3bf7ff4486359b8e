#pragma once

#include "chip/Operations.h"

#include <QString>

#include <cstdint>
#include <span>

namespace vetlis {

// Addresses 0 .. end-1 of expected against received. Empty when they agree;
// otherwise the mismatch message for the first differing byte, then the count of
// differing bytes and the first 16 of them, one a line.
QString DifferenceReport(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> received);

// compare --all: reads the chip once and compares all the image's loaded bytes
// (bounded by the chip) instead of stopping at the first difference.
Outcome CompareEveryByte(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         OperationUi& ui);

} // namespace vetlis
