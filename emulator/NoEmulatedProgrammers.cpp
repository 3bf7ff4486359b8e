/*
 * Provides the demo and production line entry points where pseudo-terminals do not exist: both
 * ignore their arguments and throw std::runtime_error instead of returning.
 */
#include "EmulatedProgrammers.h"

#include <stdexcept>

namespace vetlis::emu {

namespace {

[[noreturn]] void Unavailable()
{
    throw std::runtime_error("emulated programmers need pseudo-terminals, which this system does not have");
}

} // namespace

std::unique_ptr<EmulatedProgrammers> StartDemo(const ChipChoice&)
{
    Unavailable();
}

std::unique_ptr<EmulatedProgrammers> StartProductionLine(const ChipChoice&, int, const std::string&)
{
    Unavailable();
}

} // namespace vetlis::emu
