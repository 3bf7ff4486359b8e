#pragma once

#include "emulator/Emulator.h"

#include <span>
#include <string>
#include <string_view>

namespace vetlis::emu {

struct EmuSettings {
    Options Emulator;
    std::string LoadFile;   // empty: the chip starts erased
    std::string SaveFile;   // empty: nothing is saved on exit
    bool HelpWanted = false;
};

struct ParsedCommandLine {
    EmuSettings Settings;
    std::string Error;      // empty when the arguments were understood
};

// The arguments after the program name.
ParsedCommandLine ParseCommandLine(std::span<const std::string_view> arguments);

extern const char* const UsageText;

} // namespace vetlis::emu
