#pragma once

#include "Programmer.h"
#include "ProgrammerLink.h"

namespace vetlis {

class ComPort;

// The programmer on a serial port: every request a frame on the line, every
// reply waited for on the port. The port is the caller's, named and kept by it.
class SerialProgrammer : public Programmer {
public:
    explicit SerialProgrammer(ComPort& port, const LinkTimings& timings = {}) : link_(port, timings) {}

    void Open() override;
    bool IsOpen() const override;
    void Close() override;

    std::optional<Identification> Identify() override;
    void Disconnect() override;

    bool Select(std::uint8_t familyCode, std::uint8_t addressMode) override;
    bool HeardBytesWithoutReply() const override;
    bool SelectBehindStaleReplies(std::uint8_t familyCode, std::uint8_t addressMode, int attempts) override;
    void Deselect() override;
    bool DeselectBriefly(std::chrono::milliseconds wait) override;

    BlockRead ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data) override;
    std::optional<std::uint8_t> WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                           std::span<const std::uint8_t> data) override;
    Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) override;

    void DrainLine(std::chrono::milliseconds quiet) override;
    void CutWaitsOn(const platform::StopRequest* stop) override;
    bool WaitsCut() const override;
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval) override;

private:
    ProgrammerLink link_;
};

} // namespace vetlis
