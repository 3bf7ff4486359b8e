#include "Commands.h"

#include "ProgrammerLink.h"
#include "protocol/Messages.h"


namespace vetlis {

using namespace protocol;

namespace {

void SendSelectChip(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode)
{
    link.SendRequest(Request::SelectChip(familyCode, addressMode).Payload());
}

// The rest of a data reply is on the line for a few milliseconds at most.
constexpr std::chrono::milliseconds DataReplyTail{20};
// Tenths of a second for the rest of a data reply whose start has come.
constexpr unsigned DataReplyRest = 1;

} // namespace

bool OpenChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode)
{
    link.EnsureOpen();
    SendSelectChip(link, familyCode, addressMode);
    return link.WaitReply(SelectReplyLength, ReplyTimeout).has_value();
}

void CloseChipLink(ProgrammerLink& link)
{
    if (!link.Port().IsOpen())
        return;
    SendSelectChip(link, 0, 0);
    if (!link.WaitReply(DeselectReplyLength, ReplyTimeout))
        link.DrainLine();
    link.Port().Close();
}

// Attempts during which stale replies came do not count against the limit:
// the programmer is answering, only late, and giving up then would end an
// operation that can finish. Each such attempt reads past every reply heard
// within its second, so a programmer that is only late is through after a
// few of them; a line still babbling after this many times the silent limit
// sends noise, not replies, and is given up.
constexpr int AttemptsInAllPerSilentAttempt = 4;

bool ResyncChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode, int attempts)
{
    int silent = 0;
    for (int attempt = 0; silent < attempts && attempt < AttemptsInAllPerSilentAttempt * attempts; ++attempt) {
        if (!link.Port().IsOpen() || link.WaitsCut())
            return false;
        link.DiscardPending();
        SendSelectChip(link, familyCode, addressMode);
        switch (link.AwaitSelectReplyBehindStale(link.Timings().Tenth * ReplyTimeout)) {
        case ProgrammerLink::Resync::Answered: return true;
        case ProgrammerLink::Resync::HeardOthers: break;
        case ProgrammerLink::Resync::Silent: ++silent; break;
        }
    }
    return false;
}

std::optional<Identification> Identify(ProgrammerLink& link)
{
    link.EnsureOpen();
    link.SendRequest(Request::Identify().Payload());
    const std::optional<Reply> reply = link.WaitReply(IdentifyReplyLength, ReplyTimeout);
    if (!reply)
        return std::nullopt;
    return IdentificationIn(reply->Payload());
}

void Disconnect(ProgrammerLink& link)
{
    if (!link.Port().IsOpen())
        return;
    link.SendRequest(Request::Disconnect().Payload());
    if (!link.WaitReply(DisconnectReplyLength, ReplyTimeout))
        link.DrainLine();
    link.Port().Close();
}

Socket LookIntoSocket(ProgrammerLink& link, std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock)
{
    if (firstBlock)
        firstBlock->reset();
    link.SendRequest(Request::ReadBlock(readCommand, 0).Payload());
    if (const std::optional<Reply> reply = link.WaitReply(StatusReplyLength, ReplyTimeout))
        return StatusIn(reply->Payload()) == StatusNoChip ? Socket::Empty : Socket::Holding;
    // More than a status reply's worth of bytes that is no status reply: the
    // start of a data reply.
    if (link.Receiver().LastFailedCount < StatusReplyLength + 2)
        return Socket::NoLink;
    const std::optional<Reply> data = firstBlock ? link.ResumeFailedWait(DataReplyLength, DataReplyRest) : std::nullopt;
    if (data) {
        *firstBlock = BlockIn(data->Payload());
    } else {
        link.DrainLine(DataReplyTail);
    }
    return Socket::Holding;
}

bool DeselectBriefly(ProgrammerLink& link, unsigned tenths)
{
    link.EnsureOpen();
    link.DiscardPending();
    SendSelectChip(link, 0, 0);
    return link.WaitReply(DeselectReplyLength, tenths).has_value();
}

} // namespace vetlis
