#pragma once

#include "chip/ChipCatalogue.h"

#include <memory>
#include <string>
#include <vector>

namespace vetlis::emu {

// Emulated programmers standing in for real ones for as long as this lives:
// demo mode, and a production line tried without hardware. They live on
// pseudo-terminals, so only where the system has them; elsewhere starting
// them throws std::runtime_error with the reason.
class EmulatedProgrammers {
public:
    virtual ~EmulatedProgrammers() = default;
    // The ports to open, one per programmer.
    virtual std::vector<std::string> PortPaths() const = 0;
};

// One programmer holding the chip filled with the demo contents.
std::unique_ptr<EmulatedProgrammers> StartDemo(const ChipChoice& chip);

// count programmers paced like a real line, each with its own serial number,
// each taking a chip out once it has been read and putting a blank one in; the
// chips taken out are kept in takeOutFolder when one is given.
std::unique_ptr<EmulatedProgrammers> StartProductionLine(const ChipChoice& chip, int count,
                                                         const std::string& takeOutFolder);

} // namespace vetlis::emu
