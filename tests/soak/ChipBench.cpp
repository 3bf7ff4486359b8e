#include "ChipBench.h"

namespace vetlis::soak {

ChipBench::ChipBench(std::string portPath)
    : portPath_(std::move(portPath)), programmer_(std::make_unique<emu::Emulator>(OptionsFor(chip_)))
{
}

emu::Options ChipBench::OptionsFor(const SocketChip& chip) const
{
    emu::Options options;
    options.Family = chip.Family;
    options.Size = chip.Size;
    options.PageSize = chip.PageSize;
    options.SymlinkPath = portPath_;
    return options;
}

void ChipBench::InsertChip(const SocketChip& chip, const std::vector<std::uint8_t>& contents)
{
    chip_ = chip;
    RestoreSocket();
    programmer_->setContents(contents);
}

void ChipBench::RestoreSocket()
{
    programmer_->setChip(chip_.Family, chip_.Size, chip_.PageSize);
    programmer_->setWriteProtected(false);
    programmer_->setFaults({});
}

namespace {

// Field by field, so a counter added to the programmer is never summed into
// the wrong one.
void AddCounters(emu::Counters& into, const emu::Counters& more)
{
    into.Requests += more.Requests;
    into.BadFrames += more.BadFrames;
    into.Replies += more.Replies;
    into.Dropped += more.Dropped;
    into.Delivered += more.Delivered;
    into.FaultsInjected += more.FaultsInjected;
    into.ChipsTakenOut += more.ChipsTakenOut;
}

} // namespace

void ChipBench::Restart()
{
    const std::vector<std::uint8_t> contents = programmer_->contents();
    AddCounters(earlier_, programmer_->counters());
    // The old programmer takes its link with it when it goes, so it must go first.
    programmer_.reset();
    programmer_ = std::make_unique<emu::Emulator>(OptionsFor(chip_));
    programmer_->setContents(contents);
    ++restarts_;
}

emu::Counters ChipBench::Totals() const
{
    emu::Counters totals = earlier_;
    AddCounters(totals, programmer_->counters());
    return totals;
}

} // namespace vetlis::soak
