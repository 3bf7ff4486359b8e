/*
 * Turns calls into requests on one shared ProgrammerLink, directly or through free protocol
 * functions that are handed the link. The block transfers do more here: they send a frame, wait
 * for its reply and turn what came back, or failed to come, into a result. Sending and waiting are
 * separate steps on the same link, so no other request may come between them.
 */
#include "SerialProgrammer.h"

#include "Commands.h"

#include <algorithm>

namespace vetlis {

using namespace protocol;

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
    link_.Port().Close();
}

std::optional<Identification> SerialProgrammer::Identify()
{
    // Qualified because inside the class the bare name finds this member, not the free function
    // that takes the link.
    return vetlis::Identify(link_);
}

void SerialProgrammer::Disconnect()
{
    vetlis::Disconnect(link_);
}

bool SerialProgrammer::Select(std::uint8_t familyCode, std::uint8_t addressMode)
{
    return OpenChipLink(link_, familyCode, addressMode);
}

bool SerialProgrammer::HeardBytesWithoutReply() const
{
    return link_.Receiver().LastFailedCount > 0;
}

bool SerialProgrammer::SelectBehindStaleReplies(std::uint8_t familyCode, std::uint8_t addressMode, int attempts)
{
    return ResyncChipLink(link_, familyCode, addressMode, attempts);
}

void SerialProgrammer::Deselect()
{
    CloseChipLink(link_);
}

bool SerialProgrammer::DeselectBriefly(std::chrono::milliseconds wait)
{
    // The free function counts in tenths of a second, rounded down: 250 ms becomes 2, and less
    // than 100 ms becomes 0.
    return vetlis::DeselectBriefly(link_, static_cast<unsigned>(wait.count() / 100));
}

// data is written only when the result is Data.
BlockRead SerialProgrammer::ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data)
{
    SendReadBlock(link_, readCommand, address);
    if (const std::optional<Reply> reply = link_.WaitReply(DataReplyLength, ReplyTimeout)) {
        const auto block = reply->Payload().subspan(BlockDataAt, BlockLength);
        // A shorter data gets the front of the block; in a longer one, what lies past BlockLength
        // keeps its old contents.
        std::copy_n(block.begin(), std::min(data.size(), block.size()), data.begin());
        return BlockRead::Data;
    }
    // A cut wait leaves the reply owed, whatever its start looked like.
    if (!link_.WaitsCut() && link_.NoChipRepliedTo(readCommand))
        return BlockRead::NoChip;
    // Also the answer when the wait was cut, so NoReply by itself says nothing about the chip.
    return BlockRead::NoReply;
}

std::optional<std::uint8_t> SerialProgrammer::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                                         std::span<const std::uint8_t> data)
{
    // The length is passed as one byte, so data may hold at most 255 bytes.
    SendWriteBlock(link_, writeCommand, address, data.data(), static_cast<std::uint8_t>(data.size()));
    // The status byte is handed on unjudged: a value means that a reply came, not that the write
    // succeeded.
    if (const std::optional<Reply> reply = link_.WaitReply(StatusReplyLength, ReplyTimeout))
        return reply->Payload()[StatusAt];
    return std::nullopt;
}

Socket SerialProgrammer::LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock)
{
    return vetlis::LookIntoSocket(link_, readCommand, firstBlock);
}

void SerialProgrammer::DrainLine(std::chrono::milliseconds quiet)
{
    link_.DrainLine(quiet);
}

void SerialProgrammer::CutWaitsOn(const platform::StopRequest* stop)
{
    link_.CutWaitsOn(stop);
}

bool SerialProgrammer::WaitsCut() const
{
    return link_.WaitsCut();
}

void SerialProgrammer::WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval)
{
    link_.WatchDuringWaits(std::move(watch), interval);
}

} // namespace vetlis
