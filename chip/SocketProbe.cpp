#include "SocketProbe.h"

#include "link/Commands.h"
#include "link/ProgrammerLink.h"
#include "protocol/FrameFormat.h"

#include <chrono>

namespace vetlis {

namespace {

// The rest of a data reply is on the line for a few milliseconds at most.
constexpr std::chrono::milliseconds DataReplyTail{20};

Socket LookAtFirstBlock(ProgrammerLink& link, const ChipParameters& chip)
{
    SendReadBlock(link, chip.ReadCommand, 0);
    if (const std::optional<Reply> reply = link.WaitReply(protocol::StatusReplyLength, protocol::ReplyTimeout))
        return reply->Payload()[protocol::StatusAt] == protocol::StatusNoChip ? Socket::Empty : Socket::Holding;
    // More than a status reply's worth of bytes that is no status reply: the
    // start of a data reply.
    if (link.Receiver().LastFailedCount >= protocol::StatusReplyLength + 2) {
        link.DrainLine(DataReplyTail);
        return Socket::Holding;
    }
    return Socket::NoLink;
}

} // namespace

Socket ProbeSocket(ProgrammerLink& link, const ChipParameters& chip)
{
    if (!OpenChipLink(link, chip.FamilyCode(), chip.AddressMode)) {
        link.Port().Close();
        return Socket::NoLink;
    }
    const Socket socket = LookAtFirstBlock(link, chip);
    if (socket == Socket::NoLink)
        link.Port().Close();
    else
        CloseChipLink(link);
    return socket;
}

} // namespace vetlis
