#pragma once

#include <cstdint>
#include <vector>

namespace vetlis::emu {

// A chip that shows at a glance in a hex dump: every 16-byte line reads
// "VETLIS-DEMO-" and its own address in hex.
std::vector<std::uint8_t> DemoContents(std::uint32_t size);

} // namespace vetlis::emu
