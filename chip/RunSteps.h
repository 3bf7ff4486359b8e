#pragma once

#include "BlockExchange.h"
#include "ChipCatalogue.h"
#include "OperationUi.h"
#include "Operations.h"

#include "image/MemoryImage.h"

namespace vetlis {

// Write and compare cover exactly the loaded bytes, 0 .. end-1, bounded by the
// chip; the bound stays in the image for the operations that follow.
std::uint32_t BoundImageEnd(MemoryImage& image, const ChipParameters& chip);

// The outcome of a block that got no data.
Outcome FailureOf(BlockExchange::Result result);

// The closing message of an outcome: "OK!", no chip or no link. A failed write
// or compare has said its own.
void ShowOutcome(Outcome outcome, OperationUi& ui);

} // namespace vetlis
