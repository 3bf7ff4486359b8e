#pragma once

#include "SerialField.h"

#include "chip/ChipCatalogue.h"
#include "image/MemoryImage.h"

#include <QString>

#include <optional>

namespace vetlis {

class ProductionLedger;

// One programmer of a production run.
struct StationJob {
    int Station = 0;
    QString PortName;                  // the system's name of the port
    ChipParameters Chip;
    const MemoryImage* Image = nullptr; // shared, read only
    std::optional<SerialField> Serial;
};

// The programmer's loop: wait for a chip, write it with its serial number,
// verify, log, wait until it is taken out; until the run is finished or the
// programmer is lost. Makes its own port and link, so it runs in a thread of
// its own that has an event dispatcher (a QThread).
void RunStation(const StationJob& job, ProductionLedger& ledger);

} // namespace vetlis
