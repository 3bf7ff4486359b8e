#pragma once

#include "BusyFlag.h"

#include "chip/ChipCatalogue.h"
#include "image/FileChoice.h"
#include "image/MemoryImage.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

namespace vetlis {

// The program-wide state, grouped by owner. The application holds one for the
// whole run; a test builds its own, its link on a faster clock if it likes.
struct AppState {
    explicit AppState(const LinkTimings& timings = {}) : programmer(port, timings) {}

    BusyFlag busy;
    MemoryImage image;
    FileState file;
    ChipParameters chip;
    ComPort port;
    SerialProgrammer programmer;
    // Answers in place of the port when the port list's demo entry is chosen.
    Programmer* demo = nullptr;
};

} // namespace vetlis
