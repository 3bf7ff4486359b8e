#include "BlockExchange.h"

#include "link/Commands.h"
#include "link/ProgrammerLink.h"
#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis {

using namespace protocol;

BlockExchange::~BlockExchange()
{
    link_.CutWaitsOn(nullptr);
    link_.Port().Close();
}

BlockExchange::Result BlockExchange::Failed(Result otherwise) const
{
    return link_.WaitsCut() ? Result::Stopped : otherwise;
}

bool BlockExchange::BeforeRequest()
{
    if (!link_.Port().IsOpen())
        return false;
    if (!inDoubt_)
        return true;
    if (!ResyncChipLink(link_, familyCode_, addressMode_))
        return false;
    inDoubt_ = false;
    return true;
}

bool BlockExchange::Open(const ChipParameters& chip)
{
    familyCode_ = chip.FamilyCode();
    addressMode_ = chip.AddressMode;
    link_.CutWaitsOn(&stop_);
    if (OpenChipLink(link_, familyCode_, addressMode_))
        return true;
    // Bytes that came but made no reply may be a reply left over from before;
    // silence means the programmer is not there.
    if (!link_.WaitsCut() && link_.Receiver().LastFailedCount > 0 && ResyncChipLink(link_, familyCode_, addressMode_))
        return true;
    // A select cut short is still owed its reply.
    inDoubt_ = link_.WaitsCut();
    Close();
    return false;
}

void BlockExchange::Close()
{
    // The chip is deselected even after a stop request.
    link_.CutWaitsOn(nullptr);
    // Replies still owed are read past first, so the deselect is judged by its
    // own reply; one attempt only, the operation has failed already.
    if (inDoubt_ && link_.Port().IsOpen())
        ResyncChipLink(link_, familyCode_, addressMode_, 1);
    inDoubt_ = false;
    CloseChipLink(link_);
}

BlockExchange::Result BlockExchange::ReadBlock(std::uint8_t readCommand, std::uint32_t address,
                                               std::span<std::uint8_t> data)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        if (!BeforeRequest())
            return Failed(Result::NoLink);
        SendReadBlock(link_, readCommand, address);
        if (const std::optional<Reply> reply = link_.WaitReply(DataReplyLength, ReplyTimeout)) {
            const auto block = reply->Payload().subspan(BlockDataAt, BlockLength);
            std::copy_n(block.begin(), std::min(data.size(), block.size()), data.begin());
            return Result::Answered;
        }
        // The programmer's own answer to this request: nothing is owed.
        if (!link_.WaitsCut() && link_.CheckStatusReply(readCommand))
            return Result::NoChip;
        LeftInDoubt();
        if (link_.WaitsCut())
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
        SendWriteBlock(link_, writeCommand, address, data, count);
        if (const std::optional<Reply> reply = link_.WaitReply(StatusReplyLength, ReplyTimeout)) {
            status = reply->Payload()[StatusAt];
            return status == StatusNoChip ? Result::NoChip : Result::Answered;
        }
        LeftInDoubt();
        if (link_.WaitsCut())
            return Result::Stopped;
    }
    return Result::NoLink;
}

} // namespace vetlis
