#pragma once

#include "BusyFlag.h"

#include "chip/ChipCatalogue.h"
#include "image/FileChoice.h"
#include "image/MemoryImage.h"
#include "link/ComPort.h"
#include "link/SerialProgrammer.h"

namespace vetlis {

// The program-wide state, grouped by owner. The application holds one for the
// whole run; a test builds its own.
struct AppState {
    BusyFlag busy;
    MemoryImage image;
    FileState file;
    ChipParameters chip;
    ComPort port;
    SerialProgrammer programmer{port};
    // Answers in place of the port when the port list's demo entry is chosen.
    Programmer* demo = nullptr;
};

} // namespace vetlis
