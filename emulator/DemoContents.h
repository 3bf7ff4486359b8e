#pragma once

#include "chip/ChipCatalogue.h"
#include "emulator/Emulator.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vetlis::emu {

// A chip that shows at a glance in a hex dump: every 16-byte line reads
// "VETLIS-DEMO-" and its own address in hex.
std::vector<std::uint8_t> DemoContents(std::uint32_t size);

// An emulated programmer on its own pseudo-terminal and thread, holding the
// chosen chip filled with the demo contents. Throws PortError when the terminal
// cannot be made.
std::unique_ptr<Emulator> StartDemoProgrammer(const ChipChoice& chip);

} // namespace vetlis::emu
