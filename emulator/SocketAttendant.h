#pragma once

#include "emulator/Emulator.h"
#include "emulator/TerminalLine.h"

#include <cstdint>
#include <span>
#include <string>

namespace vetlis::emu {

class ProgrammerDevice;

// The person at the socket of a production line. Follows the chip links the
// tool opens: once a link that wrote has closed, the chip comes out as the next
// link closes (by then the tool has verified it), is saved, and after the
// socket has stayed empty for a while a blank chip goes in. Chips are numbered
// from 1 in the order they go in; the one in the socket at start is chip 1.
class SocketAttendant {
public:
    explicit SocketAttendant(const Options& options);

    // Before the device answers a request: a blank chip goes in once the
    // socket has been empty long enough, and the weak chip gets its weak cell.
    void beforeRequest(ProgrammerDevice& device, Clock::time_point now, int weakChip);
    // After the device has answered: follows the chip links. True when a chip
    // was taken out.
    bool afterRequest(std::span<const std::uint8_t> request, ProgrammerDevice& device, Clock::time_point now);

private:
    void takeOut(ProgrammerDevice& device, Clock::time_point now);

    const bool enabled_;
    const std::filesystem::path folder_;
    const std::chrono::milliseconds emptyFor_;
    const std::string serial_;

    int chipNumber_ = 1;
    // The next number of a saved chip's file, past those already in the folder.
    int savedNumber_ = 1;
    bool linkOpen_ = false;
    bool wroteInLink_ = false;
    bool readInLink_ = false;
    bool writtenAndClosed_ = false;
    bool socketEmpty_ = false;
    int family_ = 0;
    std::uint32_t pageSize_ = 0;
    Clock::time_point nextChipAt_{};
};

} // namespace vetlis::emu
