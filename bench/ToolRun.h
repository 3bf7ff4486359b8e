#pragma once

#include "ChildProcess.h"
#include "WireBudget.h"
#include "Workspace.h"

#include <string>
#include <vector>

namespace vetlis::bench {

// Page write time of the paced emulated programmer, as vetlis-emu takes it.
constexpr double PacedPageSeconds = 0.005;
constexpr const char* PacedPageTimeOption = "5";

// The options that make vetlis-emu hold chip: loaded with its image, or saving
// what is written for a write.
std::vector<std::string> EmulatorOptions(const Workspace& work, const ChipShape& chip, bool paced,
                                         Operation operation);

// One vetlis-cli operation on a fresh emulated programmer, checked for its
// result: a write must leave the image in the chip, a read must bring it into
// the file, a compare must find them equal. prefix goes before the command
// (strace, /usr/bin/time). Throws std::runtime_error on a wrong result.
ChildCost RunTool(const std::string& cli, const std::string& emu, const Workspace& work, Operation operation,
                  const ChipShape& chip, bool paced, const std::vector<std::string>& prefix = {});

// The client's side of a whole-chip operation on a fresh emulated programmer.
struct ReferenceCost {
    double WallSeconds = 0;
    double CpuSeconds = 0;
};
ReferenceCost RunReference(const std::string& emu, const Workspace& work, Operation operation,
                           const ChipShape& chip, bool paced);

} // namespace vetlis::bench
