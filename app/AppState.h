#pragma once

#include "BusyFlag.h"

#include "chip/ChipCatalogue.h"
#include "image/FileChoice.h"
#include "image/MemoryImage.h"
#include "link/ComPort.h"
#include "link/ProgrammerLink.h"

namespace vetlis {

// The program-wide state, grouped by owner. The application holds one for the
// whole run; a test builds its own, its link on a faster clock if it likes.
struct AppState {
    explicit AppState(const LinkTimings& timings = {}) : link(port, timings) {}

    BusyFlag busy;
    MemoryImage image;
    FileState file;
    ChipParameters chip;
    ComPort port;
    ProgrammerLink link;
};

} // namespace vetlis
