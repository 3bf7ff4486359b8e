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
// The outcome of a chip link that could not be opened.
Outcome OpenFailure(const OperationUi& ui);

// Opens the chip link and starts the progress over bytes: Done. When the
// programmer does not answer, says so: NoLink; stopped on request meanwhile,
// says what it had done: Interrupted.
Outcome StartRun(BlockExchange& exchange, const ChipParameters& chip, std::uint32_t bytes, OperationUi& ui,
                 Interruption::Work work);

// The closing message of an outcome: "OK!", no chip, no link, or for any other
// failure failureText (none when the operation has already said it). A run
// stopped on request says what it had done instead: addresses 0 .. reached-1.
// The progress bar goes back to 0 once the message has been seen.
void EndRun(Outcome outcome, OperationUi& ui, Interruption::Work work, std::uint32_t reached,
            const QString& failureText = {});

} // namespace vetlis
