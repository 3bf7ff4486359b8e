/*
 * Carries out each programmer operation as a request frame handed straight to the emulated device.
 * The public operations build a command with its fields; Exchange frames it, runs the attendant
 * before and after the device answers, waits out the line time when paced and returns the payload.
 * A closed link gives an empty result instead of an exception, so block reads and writes depend on
 * an earlier opening call and a matching Select. The mutex covers the device, the attendant and
 * the recent requests, which other threads may look at.
 */
#include "InProcessProgrammer.h"

#include "RequestScanner.h"
#include "platform/StopRequest.h"
#include "protocol/FrameFormat.h"

#include <algorithm>
#include <thread>

namespace vetlis::emu {

using namespace protocol;

namespace {

// Requests carry 16 address bits, high byte first: 0x1234 goes out as 0x12, 0x34. Bits above these
// are dropped.
std::uint8_t AddressHigh(std::uint32_t address)
{
    return static_cast<std::uint8_t>((address >> 8) & 0xFF);
}

std::uint8_t AddressLow(std::uint32_t address)
{
    return static_cast<std::uint8_t>(address & 0xFF);
}

} // namespace

InProcessProgrammer::InProcessProgrammer(const Options& options)
    : paced_(options.Paced),
      byteTime_(options.ByteTime),
      pageWriteTime_(options.PageWriteTime),
      weakChip_(options.Fault.WeakChip),
      device_(options),
      attendant_(options)
{
}

std::optional<std::vector<std::uint8_t>> InProcessProgrammer::Exchange(std::span<const std::uint8_t> fields)
{
    // Runs even when the link is closed, and before the lock is taken, so the callback may itself
    // call contents() or requests().
    if (watch_)
        watch_();
    if (!open_)
        return std::nullopt;
    // The fields start at index 1, leaving index 0 for the start byte, so the device finds the
    // command at request[1].
    std::vector<std::uint8_t> request(1 + fields.size() + CrcLength);
    std::copy(fields.begin(), fields.end(), request.begin() + 1);
    SealFrame(request, 1 + fields.size());
    std::vector<std::uint8_t> reply;
    {
        std::lock_guard lock(mutex_);
        // Dropping the oldest before adding keeps the queue from ever exceeding RequestsKept.
        if (recentRequests_.size() == Emulator::RequestsKept)
            recentRequests_.pop_front();
        recentRequests_.push_back(request);
        const Clock::time_point now = Clock::now();
        // Both attendant calls share one time stamp and one lock with the answer, so contents()
        // cannot see the device halfway through an exchange.
        attendant_.beforeRequest(device_, now, weakChip_);
        device_.answer(request, reply);
        attendant_.afterRequest(request, device_, now);
    }
    // Sleeps after the lock is released, so other threads can still read the contents meanwhile.
    // Selecting a nonzero family takes 6 bytes out and 4 back: 10 times the default 86805 ns,
    // about 0.87 ms.
    if (paced_) {
        auto lineTime = byteTime_ * static_cast<std::int64_t>(request.size() + reply.size());
        if (IsWriteBlock(fields[0]))
            lineTime += pageWriteTime_;
        std::this_thread::sleep_for(lineTime);
    }
    // The command echo stays at index 0 of the payload, so status or data follows it.
    return std::vector<std::uint8_t>(reply.begin() + 1, reply.end() - CrcLength);
}

std::optional<std::vector<std::uint8_t>> InProcessProgrammer::SelectRequest(std::uint8_t familyCode,
                                                                           std::uint8_t addressMode)
{
    const std::uint8_t fields[] = {CmdSelectChip, familyCode, addressMode};
    return Exchange(fields);
}

std::optional<std::vector<std::uint8_t>> InProcessProgrammer::BlockRequest(std::uint8_t command, std::uint32_t address,
                                                                          std::span<const std::uint8_t> data,
                                                                          std::uint8_t count)
{
    std::vector<std::uint8_t> fields{command, ControlByte, AddressHigh(address), AddressLow(address), count};
    fields.insert(fields.end(), data.begin(), data.end());
    return Exchange(fields);
}

std::optional<Identification> InProcessProgrammer::Identify()
{
    Open();
    const std::uint8_t fields[] = {CmdIdentify};
    const auto reply = Exchange(fields);
    if (!reply)
        return std::nullopt;
    Identification id;
    id.Major = (*reply)[VersionMajorAt];
    id.Minor = (*reply)[VersionMinorAt];
    std::copy_n(reply->begin() + SerialNumberAt, id.Serial.size(), id.Serial.begin());
    return id;
}

void InProcessProgrammer::Disconnect()
{
    if (!open_)
        return;
    const std::uint8_t fields[] = {CmdDisconnect};
    Exchange(fields);
    Close();
}

bool InProcessProgrammer::Select(std::uint8_t familyCode, std::uint8_t addressMode)
{
    Open();
    return SelectRequest(familyCode, addressMode).has_value();
}

bool InProcessProgrammer::SelectBehindStaleReplies(std::uint8_t familyCode, std::uint8_t addressMode, int)
{
    // Nothing is ever owed here: one select is in step.
    return !WaitsCut() && SelectRequest(familyCode, addressMode).has_value();
}

void InProcessProgrammer::Deselect()
{
    if (!open_)
        return;
    // Family 0 clears the device's selection, which makes it refuse block commands until the next
    // Select. This must precede Close, since Exchange hands nothing over once closed.
    SelectRequest(0, 0);
    Close();
}

// Unlike Deselect, this opens the link if needed and leaves it open afterwards.
bool InProcessProgrammer::DeselectBriefly(std::chrono::milliseconds)
{
    Open();
    return SelectRequest(0, 0).has_value();
}

BlockRead InProcessProgrammer::ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data)
{
    const auto reply = BlockRequest(readCommand, address, {}, BlockLength);
    if (!reply)
        return BlockRead::NoReply;
    // Length tells the two answers apart: a refusal holds just the command and a status, a data
    // reply a whole block. A shorter destination receives only the first bytes of that block.
    if (reply->size() == DataReplyLength - 1) {
        std::copy_n(reply->begin() + BlockDataAt, std::min<std::size_t>(data.size(), BlockLength), data.begin());
        return BlockRead::Data;
    }
    return (*reply)[StatusAt] == StatusNoChip ? BlockRead::NoChip : BlockRead::NoReply;
}

std::optional<std::uint8_t> InProcessProgrammer::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                                            std::span<const std::uint8_t> data)
{
    // The count travels in a single byte, so data must not exceed 255 bytes.
    const auto reply = BlockRequest(writeCommand, address, data, static_cast<std::uint8_t>(data.size()));
    if (!reply)
        return std::nullopt;
    return (*reply)[StatusAt];
}

// The device refuses an unselected or mismatched family with the same status as a missing chip, so
// without a matching Select a filled socket is reported as Empty.
Socket InProcessProgrammer::LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock)
{
    // Cleared first so that a failed look cannot leave an earlier chip's block with the caller.
    if (firstBlock)
        firstBlock->reset();
    SocketBlock block{};
    switch (ReadBlock(readCommand, 0, block)) {
    case BlockRead::Data:
        if (firstBlock)
            *firstBlock = block;
        return Socket::Holding;
    case BlockRead::NoChip: return Socket::Empty;
    case BlockRead::NoReply: break;
    }
    return Socket::NoLink;
}

bool InProcessProgrammer::WaitsCut() const
{
    return stop_ != nullptr && stop_->Requested();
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
