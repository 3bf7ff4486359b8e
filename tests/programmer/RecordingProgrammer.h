/*
 * Calls that make the programmer send something are turned into a protocol request, which Keep
 * seals into a frame and appends to one growing list. Identify, Select, DeselectBriefly and
 * LookIntoSocket record before passing the call on, so their frame stays whatever the inner
 * programmer answers. Block reads and writes record afterwards, because the answer decides whether
 * they count. Opening, closing, draining and watching leave no frame.
 */
#pragma once

// A programmer that passes every call on and keeps the requests it was asked
// to send, as frames on the wire: the tool's own account of what went out,
// for a programmer whose far end the test cannot look into.

#include "programmer/Programmer.h"
#include "protocol/Messages.h"

#include <vector>

namespace vetlis {

class RecordingProgrammer : public Programmer {
public:
    explicit RecordingProgrammer(Programmer& inner) : inner_(inner) {}

    // A reference to the live list: later calls add to it and forget() empties it, so copy it to
    // keep a snapshot.
    const std::vector<std::vector<std::uint8_t>>& requests() const { return requests_; }
    void forget() { requests_.clear(); }

    void Open() override { inner_.Open(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void Close() override { inner_.Close(); }

    std::optional<Identification> Identify(const platform::StopRequest* stop) override
    {
        Keep(protocol::Request::Identify());
        return inner_.Identify(stop);
    }
    void Disconnect() override
    {
        // Asked before the call goes on, while the line is still in the state the caller left it.
        // On a closed line no frame is kept, but the inner programmer is still called.
        if (inner_.IsOpen())
            Keep(protocol::Request::Disconnect());
        inner_.Disconnect();
    }
    bool Select(ChipSelection chip, const platform::StopRequest* stop) override
    {
        Keep(protocol::Request::SelectChip(chip.FamilyCode, chip.AddressMode));
        return inner_.Select(chip, stop);
    }
    void Deselect() override
    {
        if (inner_.IsOpen())
            Keep(protocol::Request::Deselect());
        inner_.Deselect();
    }
    bool DeselectBriefly(std::chrono::milliseconds wait) override
    {
        Keep(protocol::Request::Deselect());
        return inner_.DeselectBriefly(wait);
    }
    BlockAnswer ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data,
                          const platform::StopRequest* stop) override
    {
        const BlockAnswer answer = inner_.ReadBlock(readCommand, address, data, stop);
        // A block answered OutOfStep leaves no frame.
        if (answer != BlockAnswer::OutOfStep)
            Keep(protocol::Request::ReadBlock(readCommand, address));
        return answer;
    }
    BlockAnswer WriteBlock(std::uint8_t writeCommand, std::uint32_t address, std::span<const std::uint8_t> data,
                           std::uint8_t& status, const platform::StopRequest* stop) override
    {
        const BlockAnswer answer = inner_.WriteBlock(writeCommand, address, data, status, stop);
        if (answer != BlockAnswer::OutOfStep)
            Keep(protocol::Request::WriteBlock(writeCommand, address, data));
        return answer;
    }
    Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) override
    {
        // One read of address 0 is recorded per look, whatever the socket turns out to hold.
        Keep(protocol::Request::ReadBlock(readCommand, 0));
        return inner_.LookIntoSocket(readCommand, firstBlock);
    }
    void DrainLine(std::chrono::milliseconds quiet) override { inner_.DrainLine(quiet); }
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval) override
    {
        inner_.WatchDuringWaits(std::move(watch), interval);
    }

private:
    void Keep(const protocol::Request& request)
    {
        const auto payload = request.Payload();
        // One byte in front of the payload and CrcLength behind it are left for SealFrame: a
        // 4-byte payload sits at indexes 1 to 4, and the length passed is 5, without the CRC.
        std::vector<std::uint8_t> frame(payload.size() + 1 + protocol::CrcLength);
        std::copy(payload.begin(), payload.end(), frame.begin() + 1);
        protocol::SealFrame(frame, payload.size() + 1);
        requests_.push_back(std::move(frame));
    }

    // Not owned: it must outlive this object. Calls made on it directly are not recorded.
    Programmer& inner_;
    std::vector<std::vector<std::uint8_t>> requests_;
};

} // namespace vetlis
