#pragma once

#include "emulator/Emulator.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vetlis::soak {

// The chip in the programmer's socket.
struct SocketChip {
    int Family = 1;              // 1 (24), 2 (25), 3 (93)
    std::uint32_t Size = 8192;
    std::uint32_t PageSize = 32;
};

// The emulated programmer, always reachable under one path, so that the window's
// port list keeps pointing at it when a pulled cable or a power cycle brings a
// fresh one.
class ChipBench {
public:
    // Throws PortError when the terminal or its link cannot be made.
    explicit ChipBench(std::string portPath);

    emu::Emulator& Programmer() { return *programmer_; }
    QString PortPath() const { return QString::fromStdString(portPath_); }
    const SocketChip& Chip() const { return chip_; }

    // Another chip goes into the socket, holding contents (erased beyond them).
    void InsertChip(const SocketChip& chip, const std::vector<std::uint8_t>& contents);
    // The socket as the window's lists describe it again, after a fault made it
    // empty, of another family or write-protected.
    void RestoreSocket();

    // A fresh programmer on the same path whose chip keeps what it held.
    void Restart();
    int Restarts() const { return restarts_; }

    // Counters summed over every programmer of the run.
    emu::Counters Totals() const;

private:
    emu::Options OptionsFor(const SocketChip& chip) const;

    std::string portPath_;
    SocketChip chip_;
    std::unique_ptr<emu::Emulator> programmer_;
    emu::Counters earlier_;
    int restarts_ = 0;
};

} // namespace vetlis::soak
