#pragma once

#include "ProgrammerLink.h"
#include "programmer/Programmer.h"

namespace vetlis {

class ComPort;

// Select requests sent to bring the line back in step before giving up: time
// enough for a programmer that answers up to about four seconds late.
constexpr int ResyncAttempts = 4;

// The programmer on a serial port: every request a frame on the line, every
// reply waited for on the port. The port is the caller's, named and kept by it.
// Replies carry no address, so the line is kept in step instead: after a wait
// that ran out or a reply that was not valid, the chip is selected again and
// every stale reply read past before the next request goes out. A clean run
// sends exactly its own requests.
class SerialProgrammer : public Programmer {
public:
    explicit SerialProgrammer(ComPort& port, const LinkTimings& timings = {}) : link_(port, timings) {}

    void Open() override;
    bool IsOpen() const override;
    void Close() override;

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

    void DrainLine(std::chrono::milliseconds quiet) override;
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval) override;

private:
    // Before a block request: the line in step, bringing it back when the
    // last exchange left it in doubt; false when the way is lost.
    bool InStep();
    // What a block request that got no reply comes to; its reply may still come.
    BlockAnswer Unanswered();

    ProgrammerLink link_;
    ChipSelection selected_;
    // The last wait failed: whatever answers it may still come.
    bool inDoubt_ = false;
};

} // namespace vetlis
