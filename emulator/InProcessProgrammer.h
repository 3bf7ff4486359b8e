#pragma once

#include "emulator/Emulator.h"
#include "emulator/ProgrammerDevice.h"
#include "emulator/SocketAttendant.h"
#include "link/Programmer.h"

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

    std::optional<Identification> Identify() override;
    void Disconnect() override;

    bool Select(std::uint8_t familyCode, std::uint8_t addressMode) override;
    bool HeardBytesWithoutReply() const override { return false; }
    bool SelectBehindStaleReplies(std::uint8_t familyCode, std::uint8_t addressMode, int attempts) override;
    void Deselect() override;
    bool DeselectBriefly(std::chrono::milliseconds wait) override;

    BlockRead ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data) override;
    std::optional<std::uint8_t> WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                           std::span<const std::uint8_t> data) override;
    Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) override;

    void DrainLine(std::chrono::milliseconds) override {}
    void CutWaitsOn(const platform::StopRequest* stop) override { stop_ = stop; }
    bool WaitsCut() const override;
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds) override { watch_ = std::move(watch); }

    // The chip's bytes, exactly its size.
    std::vector<std::uint8_t> contents() const;
    // Fills the chip from address 0; what the bytes do not reach is erased.
    void setContents(const std::vector<std::uint8_t>& bytes);
    // The requests answered most recently, oldest first, bytes as on the wire.
    std::vector<std::vector<std::uint8_t>> requests() const;

private:
    // Hands one request (its command and fields) to the device; the reply's
    // payload (start byte and CRC left off), none when the way is closed.
    std::optional<std::vector<std::uint8_t>> Exchange(std::span<const std::uint8_t> fields);
    std::optional<std::vector<std::uint8_t>> SelectRequest(std::uint8_t familyCode, std::uint8_t addressMode);
    std::optional<std::vector<std::uint8_t>> BlockRequest(std::uint8_t command, std::uint32_t address,
                                                           std::span<const std::uint8_t> data, std::uint8_t count);

    const bool paced_;
    const std::chrono::nanoseconds byteTime_;
    const std::chrono::microseconds pageWriteTime_;
    const int weakChip_;

    mutable std::mutex mutex_;
    ProgrammerDevice device_;
    SocketAttendant attendant_;
    std::deque<std::vector<std::uint8_t>> recentRequests_;

    bool open_ = false;
    const platform::StopRequest* stop_ = nullptr;
    std::function<void()> watch_;
};

} // namespace vetlis::emu
