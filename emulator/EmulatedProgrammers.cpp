#include "EmulatedProgrammers.h"

#include "DemoContents.h"
#include "Emulator.h"

namespace vetlis::emu {

namespace {

class Programmers : public EmulatedProgrammers {
public:
    void Add(std::unique_ptr<Emulator> programmer) { programmers_.push_back(std::move(programmer)); }

    std::vector<std::string> PortPaths() const override
    {
        std::vector<std::string> paths;
        for (const auto& programmer : programmers_)
            paths.push_back(programmer->portPath());
        return paths;
    }

private:
    std::vector<std::unique_ptr<Emulator>> programmers_;
};

} // namespace

std::unique_ptr<EmulatedProgrammers> StartDemo(const ChipChoice& chip)
{
    auto programmers = std::make_unique<Programmers>();
    programmers->Add(StartDemoProgrammer(chip));
    return programmers;
}

std::unique_ptr<EmulatedProgrammers> StartProductionLine(const ChipChoice& chip, int count,
                                                         const std::string& takeOutFolder)
{
    const ChipEntry& entry = ChipEntryOf(chip);
    auto programmers = std::make_unique<Programmers>();
    for (int i = 0; i < count; ++i) {
        Options options;
        options.Family = entry.FamilyCode;
        options.Size = entry.Size;
        options.PageSize = entry.PageSize;
        options.Paced = true;
        options.Serial[3] = static_cast<std::uint8_t>(options.Serial[3] + i);
        options.TakeOut = true;
        options.TakeOutFolder = takeOutFolder;
        programmers->Add(std::make_unique<Emulator>(options));
    }
    return programmers;
}

} // namespace vetlis::emu
