#pragma once

#include "emulator/Emulator.h"
#include "emulator/ProgrammerDevice.h"
#include "emulator/SocketAttendant.h"
#include "programmer/Programmer.h"

#include <chrono>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace vetlis::emu {

// The emulated programmer inside the tool's own process, for demo mode and a
// production line tried without hardware on any system: vetlis-emu's device
// model and socket attendant, each request handed over as the wire would carry
// it and answered at once, or after its line and page-write time when paced.
// There is no line, so no reply is ever late, lost or garbled: the faults
// stay with the emulator on its pseudo-terminal. Used by one thread at a time;
// contents() and requests() may be called from any thread.
class InProcessProgrammer : public Programmer {
public:
    explicit InProcessProgrammer(const Options& options);

    void Open() override { open_ = true; }
    bool IsOpen() const override { return open_; }
    void Close() override { open_ = false; }

    std::optional<Identification> Identify(const platform::StopRequest* stop) override;
    void Disconnect() override;

    bool Select(ChipSelection chip, const platform::StopRequest* stop) override;
    void Deselect() override;
    bool DeselectBriefly(std::chrono::milliseconds wait) override;

    BlockAnswer ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data,
                          const platform::StopRequest* stop) override;
    BlockAnswer WriteBlock(std::uint8_t writeCommand, std::uint32_t address, std::span<const std::uint8_t> data,
                           std::uint8_t& status, const platform::StopRequest* stop) override;
    Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) override;

    // No line: nothing arrives late, nothing to throw away.
    void DrainLine(std::chrono::milliseconds) override {}
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds) override { watch_ = std::move(watch); }

    // The chip's bytes, exactly its size.
    std::vector<std::uint8_t> contents() const;
    // Fills the chip from address 0; what the bytes do not reach is erased.
    void setContents(const std::vector<std::uint8_t>& bytes);
    // The requests answered most recently, oldest first, bytes as on the wire.
    std::vector<std::vector<std::uint8_t>> requests() const;

private:
    // Hands one request to the device as the wire would carry it; the reply's
    // payload (start byte and CRC left off), none when the way is closed or
    // a stop request came first.
    std::optional<std::vector<std::uint8_t>> Exchange(const protocol::Request& request,
                                                      const platform::StopRequest* stop = nullptr);

    const bool paced_;
    const std::chrono::nanoseconds byteTime_;
    const std::chrono::microseconds pageWriteTime_;
    const int weakChip_;

    mutable std::mutex mutex_;
    ProgrammerDevice device_;
    SocketAttendant attendant_;
    std::deque<std::vector<std::uint8_t>> recentRequests_;

    bool open_ = false;
    std::function<void()> watch_;
};

} // namespace vetlis::emu
