#include "BlockExchange.h"

#include "link/Programmer.h"
#include "protocol/FrameFormat.h"

namespace vetlis {

using namespace protocol;

BlockExchange::~BlockExchange()
{
    programmer_.CutWaitsOn(nullptr);
    programmer_.Close();
}

BlockExchange::Result BlockExchange::Failed(Result otherwise) const
{
    return programmer_.WaitsCut() ? Result::Stopped : otherwise;
}

bool BlockExchange::BeforeRequest()
{
    if (!programmer_.IsOpen())
        return false;
    if (!inDoubt_)
        return true;
    if (!programmer_.SelectBehindStaleReplies(familyCode_, addressMode_, ResyncAttempts))
        return false;
    inDoubt_ = false;
    return true;
}

bool BlockExchange::Open(const ChipParameters& chip)
{
    familyCode_ = chip.FamilyCode();
    addressMode_ = chip.AddressMode;
    programmer_.CutWaitsOn(&stop_);
    if (programmer_.Select(familyCode_, addressMode_))
        return true;
    // Bytes that came but made no reply may be a reply left over from before;
    // silence means the programmer is not there.
    if (!programmer_.WaitsCut() && programmer_.HeardBytesWithoutReply()
        && programmer_.SelectBehindStaleReplies(familyCode_, addressMode_, ResyncAttempts))
        return true;
    // A select cut short is still owed its reply.
    inDoubt_ = programmer_.WaitsCut();
    Close();
    return false;
}

void BlockExchange::Close()
{
    // The chip is deselected even after a stop request.
    programmer_.CutWaitsOn(nullptr);
    // Replies still owed are read past first, so the deselect is judged by its
    // own reply; one attempt only, the operation has failed already.
    if (inDoubt_ && programmer_.IsOpen())
        programmer_.SelectBehindStaleReplies(familyCode_, addressMode_, 1);
    inDoubt_ = false;
    programmer_.Deselect();
}

BlockExchange::Result BlockExchange::ReadBlock(std::uint8_t readCommand, std::uint32_t address,
                                               std::span<std::uint8_t> data)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (!BeforeRequest())
            return Failed(Result::NoLink);
        switch (programmer_.ReadBlock(readCommand, address, data)) {
        case BlockRead::Data: return Result::Answered;
        // The programmer's own answer to this request: nothing is owed.
        case BlockRead::NoChip: return Result::NoChip;
        case BlockRead::NoReply: break;
        }
        LeftInDoubt();
        if (programmer_.WaitsCut())
            return Result::Stopped;
    }
    return Result::NoLink;
}

BlockExchange::Result BlockExchange::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                                const std::uint8_t* data, std::uint8_t count,
                                                std::uint8_t& status)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (!BeforeRequest())
            return Failed(Result::NoLink);
        if (const std::optional<std::uint8_t> answered = programmer_.WriteBlock(writeCommand, address, std::span(data, count))) {
            status = *answered;
            return status == StatusNoChip ? Result::NoChip : Result::Answered;
        }
        LeftInDoubt();
        if (programmer_.WaitsCut())
            return Result::Stopped;
    }
    return Result::NoLink;
}

} // namespace vetlis
