/*
 * Fills a chip with text that shows its own addresses, and starts an emulator holding such a chip.
 */
#include "DemoContents.h"

#include <cstdio>

namespace vetlis::emu {

std::vector<std::uint8_t> DemoContents(std::uint32_t size)
{
    std::vector<std::uint8_t> bytes(size);
    for (std::uint32_t line = 0; line < size; line += 16) {
        char text[17];
        std::snprintf(text, sizeof text, "VETLIS-DEMO-%04X", static_cast<unsigned>(line & 0xFFFF));
        // The second bound cuts the last line short when size is no multiple of 16.
        for (std::uint32_t i = 0; i < 16 && line + i < size; ++i)
            bytes[line + i] = static_cast<std::uint8_t>(text[i]);
    }
    return bytes;
}

std::unique_ptr<Emulator> StartDemoProgrammer(const ChipChoice& chip)
{
    const ChipEntry& entry = ChipEntryOf(chip);
    Options options;
    options.Family = entry.FamilyCode;
    options.Size = entry.Size;
    options.PageSize = entry.PageSize;
    auto programmer = std::make_unique<Emulator>(options);
    programmer->setContents(DemoContents(entry.Size));
    return programmer;
}

} // namespace vetlis::emu
