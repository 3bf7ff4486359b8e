/*
 * Carries out chip operations by direct calls, with no serial line between. Each operation builds
 * a request; Exchange frames it, lets the attendant and the device act on it and hands back the
 * reply without its framing. Block reads and writes need a link that Identify, Select or
 * DeselectBriefly has opened, and Disconnect or Deselect closes it. The mutex lets another thread
 * read or replace the contents between exchanges.
 */
#include "InProcessProgrammer.h"

#include "RequestScanner.h"
#include "platform/StopRequest.h"
#include "protocol/Messages.h"

#include <algorithm>
#include <thread>

namespace vetlis::emu {

using namespace protocol;

InProcessProgrammer::InProcessProgrammer(const Options& options)
    : paced_(options.Paced),
      byteTime_(options.ByteTime),
      pageWriteTime_(options.PageWriteTime),
      weakChip_(options.Fault.WeakChip),
      device_(options),
      attendant_(options)
{
}

std::optional<std::vector<std::uint8_t>> InProcessProgrammer::Exchange(const Request& request,
                                                                      const platform::StopRequest* stop)
{
    // Called before the checks, so also for an exchange that then returns nothing, and outside the
    // lock, so it may look at the contents itself.
    if (watch_)
        watch_();
    if (!open_ || (stop != nullptr && stop->Requested()))
        return std::nullopt;
    const auto fields = request.Payload();
    std::vector<std::uint8_t> frame(1 + fields.size() + CrcLength);
    std::copy(fields.begin(), fields.end(), frame.begin() + 1);
    SealFrame(frame, 1 + fields.size());
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard lock(mutex_);
        if (recentRequests_.size() == Emulator::RequestsKept)
            recentRequests_.pop_front();
        recentRequests_.push_back(frame);
        // One time serves both attendant calls. The device answers between them, so a chip taken
        // out after this request has still answered it.
        const Clock::time_point now = Clock::now();
        attendant_.beforeRequest(device_, now, weakChip_);
        device_.answer(frame, reply);
        attendant_.afterRequest(frame, device_, now);
    }
    if (paced_) {
        // Both directions are paid for in one sleep, after the lock is released so that contents()
        // need not wait for it. At 86805 ns a byte, 100 bytes take about 8.7 ms, and a block write
        // adds the page write time.
        auto lineTime = byteTime_ * static_cast<std::int64_t>(frame.size() + reply.size());
        if (IsWriteBlock(fields[0]))
            lineTime += pageWriteTime_;
        std::this_thread::sleep_for(lineTime);
    }
    return std::vector<std::uint8_t>(reply.begin() + 1, reply.end() - CrcLength);
}

std::optional<Identification> InProcessProgrammer::Identify(const platform::StopRequest* stop)
{
    Open();
    const auto reply = Exchange(Request::Identify(), stop);
    if (!reply)
        return std::nullopt;
    return IdentificationIn(*reply);
}

void InProcessProgrammer::Disconnect()
{
    if (!open_)
        return;
    // The result is ignored: the link closes whether or not the exchange went through.
    Exchange(Request::Disconnect());
    Close();
}

bool InProcessProgrammer::Select(ChipSelection chip, const platform::StopRequest* stop)
{
    Open();
    return Exchange(Request::SelectChip(chip.FamilyCode, chip.AddressMode), stop).has_value();
}

void InProcessProgrammer::Deselect()
{
    if (!open_)
        return;
    Exchange(Request::Deselect());
    Close();
}

// Unlike Deselect, this opens a closed link and leaves it open; the duration has no effect here.
bool InProcessProgrammer::DeselectBriefly(std::chrono::milliseconds)
{
    Open();
    return Exchange(Request::Deselect()).has_value();
}

BlockAnswer InProcessProgrammer::ReadBlock(std::uint8_t readCommand, std::uint32_t address,
                                           std::span<std::uint8_t> data, const platform::StopRequest* stop)
{
    if (!open_)
        return BlockAnswer::OutOfStep;
    const auto reply = Exchange(Request::ReadBlock(readCommand, address), stop);
    if (!reply)
        return BlockAnswer::NoReply;
    // The length tells a block from a status. Copying the smaller of the two sizes keeps a short
    // buffer from being overrun and leaves the tail of a longer one untouched.
    if (reply->size() == DataReplyLength - 1) {
        const Block block = BlockIn(*reply);
        std::copy_n(block.begin(), std::min(data.size(), block.size()), data.begin());
        return BlockAnswer::Answered;
    }
    return StatusIn(*reply) == StatusNoChip ? BlockAnswer::NoChip : BlockAnswer::NoReply;
}

BlockAnswer InProcessProgrammer::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                            std::span<const std::uint8_t> data, std::uint8_t& status,
                                            const platform::StopRequest* stop)
{
    if (!open_)
        return BlockAnswer::OutOfStep;
    const auto reply = Exchange(Request::WriteBlock(writeCommand, address, data), stop);
    if (!reply)
        return BlockAnswer::NoReply;
    // Set only when a reply came. Every status but StatusNoChip counts as answered, so the caller
    // must still look at it.
    status = StatusIn(*reply);
    return status == StatusNoChip ? BlockAnswer::NoChip : BlockAnswer::Answered;
}

Socket InProcessProgrammer::LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock)
{
    // Cleared first, so a block is present only when the result is Holding.
    if (firstBlock)
        firstBlock->reset();
    SocketBlock block{};
    switch (ReadBlock(readCommand, 0, block, nullptr)) {
    case BlockAnswer::Answered:
        if (firstBlock)
            *firstBlock = block;
        return Socket::Holding;
    case BlockAnswer::NoChip: return Socket::Empty;
    default: break;
    }
    return Socket::NoLink;
}

std::vector<std::uint8_t> InProcessProgrammer::contents() const
{
    std::lock_guard lock(mutex_);
    return device_.memory();
}

void InProcessProgrammer::setContents(const std::vector<std::uint8_t>& bytes)
{
    std::lock_guard lock(mutex_);
    device_.setMemory(bytes);
}

std::vector<std::vector<std::uint8_t>> InProcessProgrammer::requests() const
{
    std::lock_guard lock(mutex_);
    return {recentRequests_.begin(), recentRequests_.end()};
}

} // namespace vetlis::emu
