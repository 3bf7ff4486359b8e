#include "SerialProgrammer.h"

#include "Commands.h"

#include <algorithm>

namespace vetlis {

using namespace protocol;

namespace {

// A stop request heard by the link's waits for the length of one call.
class WaitsCutBy {
public:
    WaitsCutBy(ProgrammerLink& link, const platform::StopRequest* stop) : link_(link) { link_.CutWaitsOn(stop); }
    WaitsCutBy(const WaitsCutBy&) = delete;
    WaitsCutBy& operator=(const WaitsCutBy&) = delete;
    ~WaitsCutBy() { link_.CutWaitsOn(nullptr); }

private:
    ProgrammerLink& link_;
};

} // namespace

void SerialProgrammer::Open()
{
    link_.EnsureOpen();
}

bool SerialProgrammer::IsOpen() const
{
    return link_.Port().IsOpen();
}

void SerialProgrammer::Close()
{
    inDoubt_ = false;
    link_.Port().Close();
}

std::optional<Identification> SerialProgrammer::Identify(const platform::StopRequest* stop)
{
    WaitsCutBy cut(link_, stop);
    return vetlis::Identify(link_);
}

void SerialProgrammer::Disconnect()
{
    vetlis::Disconnect(link_);
}

bool SerialProgrammer::Select(ChipSelection chip, const platform::StopRequest* stop)
{
    WaitsCutBy cut(link_, stop);
    selected_ = chip;
    inDoubt_ = false;
    if (OpenChipLink(link_, chip.FamilyCode, chip.AddressMode))
        return true;
    // Bytes that came but made no reply may be a reply left over from before;
    // silence means the programmer is not there.
    if (!link_.WaitsCut() && link_.Receiver().LastFailedCount > 0
        && ResyncChipLink(link_, chip.FamilyCode, chip.AddressMode, ResyncAttempts))
        return true;
    // A select cut short is still owed its reply.
    inDoubt_ = link_.WaitsCut();
    return false;
}

void SerialProgrammer::Deselect()
{
    // Replies still owed are read past first, so the deselect is judged by its
    // own reply; one attempt only, the operation has failed already.
    if (inDoubt_ && link_.Port().IsOpen())
        ResyncChipLink(link_, selected_.FamilyCode, selected_.AddressMode, 1);
    inDoubt_ = false;
    CloseChipLink(link_);
}

bool SerialProgrammer::DeselectBriefly(std::chrono::milliseconds wait)
{
    inDoubt_ = false;
    return vetlis::DeselectBriefly(link_, static_cast<unsigned>(wait.count() / 100));
}

bool SerialProgrammer::InStep()
{
    if (!link_.Port().IsOpen() || link_.WaitsCut())
        return false;
    if (!inDoubt_)
        return true;
    if (!ResyncChipLink(link_, selected_.FamilyCode, selected_.AddressMode, ResyncAttempts))
        return false;
    inDoubt_ = false;
    return true;
}

BlockAnswer SerialProgrammer::Unanswered()
{
    inDoubt_ = true;
    return BlockAnswer::NoReply;
}

BlockAnswer SerialProgrammer::ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data,
                                        const platform::StopRequest* stop)
{
    WaitsCutBy cut(link_, stop);
    if (!InStep())
        return BlockAnswer::OutOfStep;
    link_.SendRequest(Request::ReadBlock(readCommand, address).Payload());
    if (const std::optional<Reply> reply = link_.WaitDataReply(readCommand, ReplyTimeout)) {
        const Block block = BlockIn(reply->Payload());
        std::copy_n(block.begin(), std::min(data.size(), block.size()), data.begin());
        return BlockAnswer::Answered;
    }
    // A cut wait leaves the reply owed, whatever its start looked like; the
    // "no chip" answer is the programmer's own to this request: nothing is owed.
    if (!link_.WaitsCut() && link_.NoChipRepliedTo(readCommand))
        return BlockAnswer::NoChip;
    return Unanswered();
}

BlockAnswer SerialProgrammer::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                         std::span<const std::uint8_t> data, std::uint8_t& status,
                                         const platform::StopRequest* stop)
{
    WaitsCutBy cut(link_, stop);
    if (!InStep())
        return BlockAnswer::OutOfStep;
    link_.SendRequest(Request::WriteBlock(writeCommand, address, data).Payload());
    if (const std::optional<Reply> reply = link_.WaitReply(StatusReplyLength, ReplyTimeout)) {
        status = StatusIn(reply->Payload());
        return status == StatusNoChip ? BlockAnswer::NoChip : BlockAnswer::Answered;
    }
    return Unanswered();
}

Socket SerialProgrammer::LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock)
{
    return vetlis::LookIntoSocket(link_, readCommand, firstBlock);
}

void SerialProgrammer::DrainLine(std::chrono::milliseconds quiet)
{
    link_.DrainLine(quiet);
}

void SerialProgrammer::WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval)
{
    link_.WatchDuringWaits(std::move(watch), interval);
}

} // namespace vetlis
