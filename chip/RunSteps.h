#pragma once

#include "BlockWalker.h"
#include "ChipCatalogue.h"
#include "OperationUi.h"
#include "Operations.h"

#include "image/MemoryImage.h"

namespace vetlis {

// Write and compare cover exactly the loaded bytes, 0 .. end-1, bounded by the
// chip; the bound stays in the image for the operations that follow.
std::uint32_t BoundImageEnd(MemoryImage& image, const ChipParameters& chip);

// Opens the chip link: Done. When the programmer does not answer, says so:
// NoLink; stopped on request meanwhile, says nothing was done: Interrupted.
Outcome StartRun(BlockWalker& walker, OperationUi& ui, Interruption::Work work);

// The closing message of an outcome: "OK!", no chip, no link, or for any other
// failure failureText (none when the operation has already said it). A run
// stopped on request says what it had done instead: addresses 0 .. reached-1.
// The progress bar goes back to 0 once the message has been seen.
void EndRun(Outcome outcome, OperationUi& ui, Interruption::Work work, std::uint32_t reached,
            const QString& failureText = {});

} // namespace vetlis
