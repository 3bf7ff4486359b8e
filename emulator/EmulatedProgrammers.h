#pragma once

#include "chip/ChipCatalogue.h"
#include "emulator/InProcessProgrammer.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vetlis::emu {

// Emulated programmers standing in for real ones, inside the tool's process:
// demo mode, and a production line tried without hardware.

// One programmer holding the chip filled with the demo contents.
std::unique_ptr<InProcessProgrammer> MakeDemoProgrammer(const ChipChoice& chip);

// How an emulated production line keeps time: by default the pace of a real
// 115200-baud line with 5 ms page writes, and a second with the socket empty
// between two chips.
struct LinePace {
    std::chrono::nanoseconds ByteTime = Options{}.ByteTime;
    std::chrono::microseconds PageWriteTime = Options{}.PageWriteTime;
    std::chrono::milliseconds EmptyFor = Options{}.EmptyFor;

    // Every time factor times shorter: the tool's tests run the line so.
    LinePace SpedUp(int factor) const { return {ByteTime / factor, PageWriteTime / factor, EmptyFor / factor}; }

    friend bool operator==(const LinePace&, const LinePace&) = default;
};

// count programmers paced as pace says, each with its own serial number, each
// taking a chip out once it has been read and putting a blank one in after
// the socket has been empty for a while; the chips taken out are kept in
// takeOutFolder when one is given.
std::vector<std::unique_ptr<InProcessProgrammer>> MakeProductionLine(const ChipChoice& chip, int count,
                                                                     const std::filesystem::path& takeOutFolder,
                                                                     const LinePace& pace = {});

} // namespace vetlis::emu
