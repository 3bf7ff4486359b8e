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

void ChipBench::Restart()
{
    const std::vector<std::uint8_t> contents = programmer_->contents();
    const emu::Counters counters = programmer_->counters();
    earlier_.Requests += counters.Requests;
    earlier_.BadFrames += counters.BadFrames;
    earlier_.Replies += counters.Replies;
    earlier_.FaultsInjected += counters.FaultsInjected;
    // The old programmer takes its link with it when it goes, so it must go first.
    programmer_.reset();
    programmer_ = std::make_unique<emu::Emulator>(OptionsFor(chip_));
    programmer_->setContents(contents);
    ++restarts_;
}

emu::Counters ChipBench::Totals() const
{
    const emu::Counters now = programmer_->counters();
    return {earlier_.Requests + now.Requests, earlier_.BadFrames + now.BadFrames,
            earlier_.Replies + now.Replies, earlier_.FaultsInjected + now.FaultsInjected};
}

} // namespace vetlis::soak
