/*
 * Builds in-process programmers from a chip choice: either one unpaced programmer filled with demo
 * contents, or a row of paced ones that swap their chips. Both start from the same translation of
 * the catalogue entry into options, and whatever is not set here keeps its default.
 */
#include "EmulatedProgrammers.h"

#include "DemoContents.h"

namespace vetlis::emu {

namespace {

Options ChipOptions(const ChipChoice& chip)
{
    const ChipEntry& entry = ChipEntryOf(chip);
    Options options;
    options.Family = entry.FamilyCode;
    options.Size = entry.Size;
    options.PageSize = entry.PageSize;
    return options;
}

} // namespace

std::unique_ptr<InProcessProgrammer> MakeDemoProgrammer(const ChipChoice& chip)
{
    const Options options = ChipOptions(chip);
    auto programmer = std::make_unique<InProcessProgrammer>(options);
    programmer->setContents(DemoContents(options.Size));
    return programmer;
}

std::vector<std::unique_ptr<InProcessProgrammer>> MakeProductionLine(const ChipChoice& chip, int count,
                                                                     const std::filesystem::path& takeOutFolder,
                                                                     const LinePace& pace)
{
    std::vector<std::unique_ptr<InProcessProgrammer>> programmers;
    for (int i = 0; i < count; ++i) {
        Options options = ChipOptions(chip);
        options.Paced = true;
        options.ByteTime = pace.ByteTime;
        options.PageWriteTime = pace.PageWriteTime;
        // Only the last serial byte varies: from the default 0x07, i = 0, 1, 2 give 0x07, 0x08,
        // 0x09. The cast wraps past 0xFF, so up to 256 programmers stay distinct.
        options.Serial[3] = static_cast<std::uint8_t>(options.Serial[3] + i);
        options.TakeOut = true;
        options.TakeOutFolder = takeOutFolder;
        options.EmptyFor = pace.EmptyFor;
        programmers.push_back(std::make_unique<InProcessProgrammer>(options));
    }
    return programmers;
}

} // namespace vetlis::emu
