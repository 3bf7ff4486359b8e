#pragma once

#include "emulator/Emulator.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vetlis::emu {

// The programmer's firmware: the chip in its socket, the family selected by the
// tool, and the reply to each request. Knows nothing of lines or timing.
class ProgrammerDevice {
public:
    explicit ProgrammerDevice(const Options& options);

    // Puts the whole reply frame, CRC included, for one valid request in `reply`.
    void answer(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply);

    void setChip(int family, std::uint32_t size, std::uint32_t pageSize);
    void setWriteProtected(bool on) { writeProtected_ = on; }
    // A weak cell: address 0 reads back with bit 0 flipped, whatever was written.
    void setWeakCell(bool on) { weakCell_ = on; }
    int family() const { return family_; }
    std::uint32_t pageSize() const { return pageSize_; }

    const std::vector<std::uint8_t>& memory() const { return memory_; }
    // The chip holds `bytes` from address 0; what they do not reach is erased (0xFF).
    void setMemory(std::span<const std::uint8_t> bytes);

private:
    bool chipPresent() const;
    bool blockAllowed(std::uint8_t command) const;
    void readBlock(std::span<const std::uint8_t> request, std::vector<std::uint8_t>& reply) const;
    std::uint8_t writeBlock(std::span<const std::uint8_t> request);

    int family_;
    std::uint32_t pageSize_;
    bool writeProtected_;
    bool weakCell_ = false;
    std::uint8_t versionMajor_;
    std::uint8_t versionMinor_;
    std::array<std::uint8_t, 4> serial_;
    int selectedFamily_ = 0;
    std::uint8_t addressMode_ = 0;
    std::vector<std::uint8_t> memory_;
};

} // namespace vetlis::emu
