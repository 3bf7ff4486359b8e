#include "SocketProbe.h"

#include "link/Commands.h"
#include "link/ProgrammerLink.h"
#include "protocol/FrameFormat.h"

#include <algorithm>
#include <chrono>

namespace vetlis {

namespace {

// The rest of a data reply is on the line for a few milliseconds at most.
constexpr std::chrono::milliseconds DataReplyTail{20};
// Tenths of a second for the rest of a data reply whose start has come.
constexpr unsigned DataReplyRest = 1;

Socket LookAtFirstBlock(ProgrammerLink& link, const ChipParameters& chip, std::optional<SocketBlock>* firstBlock)
{
    SendReadBlock(link, chip.ReadCommand, 0);
    if (const std::optional<Reply> reply = link.WaitReply(protocol::StatusReplyLength, protocol::ReplyTimeout))
        return reply->Payload()[protocol::StatusAt] == protocol::StatusNoChip ? Socket::Empty : Socket::Holding;
    // More than a status reply's worth of bytes that is no status reply: the
    // start of a data reply.
    ReceiveState& rx = link.receiver();
    if (rx.LastFailedCount >= protocol::StatusReplyLength + 2) {
        // The bytes judged too short are still in the buffer: the wait goes on
        // from them to the whole data reply.
        rx.RxCount = rx.LastFailedCount;
        const std::optional<Reply> data =
            firstBlock ? link.WaitReply(protocol::DataReplyLength, DataReplyRest) : std::nullopt;
        if (data) {
            SocketBlock block{};
            std::copy_n(data->Payload().begin() + protocol::BlockDataAt, block.size(), block.begin());
            *firstBlock = block;
        } else {
            link.DrainLine(DataReplyTail);
        }
        return Socket::Holding;
    }
    return Socket::NoLink;
}

} // namespace

Socket ProbeSocket(ProgrammerLink& link, const ChipParameters& chip, std::optional<SocketBlock>* firstBlock)
{
    if (!OpenChipLink(link, chip.FamilyCode(), chip.AddressMode)) {
        link.port().close();
        return Socket::NoLink;
    }
    if (firstBlock)
        firstBlock->reset();
    const Socket socket = LookAtFirstBlock(link, chip, firstBlock);
    if (socket == Socket::NoLink)
        link.port().close();
    else
        CloseChipLink(link);
    return socket;
}

} // namespace vetlis
