#pragma once

#include "emulator/Emulator.h"

#include <QString>

#include <chrono>
#include <cstdint>

namespace vetlis::test {

// An emulated programmer of a production line: a 24C02 (256 bytes, 8-byte
// pages) in its socket, its own serial number, the chip taken out into folder
// once written and a blank one put in 400 ms later; 20 ms a page write when
// paced, so that a test can act while a chip is written.
inline emu::Options LineProgrammer(int index, const QString& folder)
{
    emu::Options options;
    options.Family = 1;
    options.Size = 256;
    options.PageSize = 8;
    options.Serial = {0x00, 0x1C, 0xA5, static_cast<std::uint8_t>(index)};
    options.TakeOut = true;
    options.TakeOutFolder = folder.toStdString();
    options.EmptyFor = std::chrono::milliseconds(400);
    options.PageWriteTime = std::chrono::milliseconds(20);
    return options;
}

} // namespace vetlis::test
