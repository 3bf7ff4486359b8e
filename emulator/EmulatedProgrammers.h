#pragma once

#include "chip/ChipCatalogue.h"
#include "emulator/InProcessProgrammer.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vetlis::emu {

// Emulated programmers standing in for real ones, inside the tool's process:
// demo mode, and a production line tried without hardware.

// One programmer holding the chip filled with the demo contents.
std::unique_ptr<InProcessProgrammer> MakeDemoProgrammer(const ChipChoice& chip);

// count programmers paced like a real line, each with its own serial number,
// each taking a chip out once it has been read and putting a blank one in
// after the socket has been empty for emptyFor; the chips taken out are kept
// in takeOutFolder when one is given.
std::vector<std::unique_ptr<InProcessProgrammer>> MakeProductionLine(const ChipChoice& chip, int count,
                                                                     const std::string& takeOutFolder,
                                                                     std::chrono::milliseconds emptyFor = Options{}.EmptyFor);

} // namespace vetlis::emu
