#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vetlis::emu {

using Clock = std::chrono::steady_clock;

// The bytes received from the tool and not yet consumed, each with the moment
// it was read from the terminal.
struct ReceivedBytes {
    std::vector<std::uint8_t> Bytes;
    std::vector<Clock::time_point> Arrivals;

    void consume(std::size_t count);
};

// The serving thread's side of the terminal: every wait here also gathers the
// tool's bytes and gives up as soon as the wake-up descriptor is signalled.
// A false result means: stop serving (shutdown, or the line is gone).
class TerminalLine {
public:
    TerminalLine(int master, int wakeUp) : master_(master), wakeUp_(wakeUp) {}

    ReceivedBytes& received() { return received_; }

    // Blocks until bytes arrive and gathers them.
    bool awaitInput();
    // Returns at the deadline, gathering whatever arrives before it.
    bool waitUntil(Clock::time_point deadline);
    bool writeAll(const std::uint8_t* data, std::size_t count);

private:
    bool gather();

    int master_;
    int wakeUp_;
    ReceivedBytes received_;
};

} // namespace vetlis::emu
