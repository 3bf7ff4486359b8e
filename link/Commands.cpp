#include "Commands.h"

#include "ProgrammerLink.h"
#include "protocol/FrameFormat.h"

#include <algorithm>

namespace vetlis {

using namespace protocol;

namespace {

// Every request starts from a clean line: whatever is still pending belongs to
// an earlier exchange. A clean line costs no flush.
void Request(ProgrammerLink& link, unsigned length)
{
    if (link.receiver().RxCount > 0 || link.port().waiting() > 0)
        link.DiscardPending();
    else
        link.ResetReceiver();
    link.SendFrame(length);
}

void SendSelectChip(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode)
{
    link.TxBuffer[1] = CmdSelectChip;
    link.TxBuffer[2] = familyCode;
    link.TxBuffer[3] = addressMode;
    Request(link, 4);
}

void PutAddress(ProgrammerLink& link, std::uint32_t address)
{
    link.TxBuffer[2] = ControlByte;
    link.TxBuffer[3] = static_cast<std::uint8_t>((address >> 8) & 0xFF);
    link.TxBuffer[4] = static_cast<std::uint8_t>(address & 0xFF);
}

} // namespace

bool OpenChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode)
{
    link.EnsureOpen();
    SendSelectChip(link, familyCode, addressMode);
    if (!link.WaitReply(SelectReplyLength, ReplyTimeout))
        return false;
    link.ResetReceiver();
    return true;
}

void CloseChipLink(ProgrammerLink& link)
{
    if (!link.port().isOpen())
        return;
    SendSelectChip(link, 0, 0);
    if (link.WaitReply(DeselectReplyLength, ReplyTimeout))
        link.ResetReceiver();
    else
        link.DrainLine();
    link.port().close();
}

// Attempts during which stale replies came do not count: the programmer is
// answering, only late, and giving up then would end an operation that can
// finish. A line that keeps babbling is still given up after a while.
bool ResyncChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode, int attempts)
{
    int silent = 0;
    for (int attempt = 0; silent < attempts && attempt < 4 * attempts; ++attempt) {
        if (!link.port().isOpen())
            return false;
        link.DiscardPending();
        SendSelectChip(link, familyCode, addressMode);
        switch (link.AwaitSelectReplyBehindStale(std::chrono::milliseconds(100 * ReplyTimeout))) {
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
    link.TxBuffer[1] = CmdIdentify;
    Request(link, 2);
    if (!link.WaitReply(IdentifyReplyLength, ReplyTimeout))
        return std::nullopt;
    link.ResetReceiver();
    const auto& reply = link.receiver().RxBuffer;
    Identification id;
    id.Major = reply[2];
    id.Minor = reply[3];
    std::copy(reply.begin() + 4, reply.begin() + 8, id.Serial.begin());
    return id;
}

void Disconnect(ProgrammerLink& link)
{
    if (!link.port().isOpen())
        return;
    link.TxBuffer[1] = CmdDisconnect;
    Request(link, 2);
    if (link.WaitReply(DisconnectReplyLength, ReplyTimeout))
        link.ResetReceiver();
    else
        link.DrainLine();
    link.port().close();
}

void SendReadBlock(ProgrammerLink& link, std::uint8_t readCommand, std::uint32_t address)
{
    link.TxBuffer[1] = readCommand;
    PutAddress(link, address);
    link.TxBuffer[5] = BlockLength;
    Request(link, 6);
}

void SendWriteBlock(ProgrammerLink& link, std::uint8_t writeCommand, std::uint32_t address,
                    const std::uint8_t* data, std::uint8_t count)
{
    link.TxBuffer[1] = writeCommand;
    PutAddress(link, address);
    link.TxBuffer[5] = count;
    std::copy(data, data + count, link.TxBuffer.begin() + 6);
    Request(link, 6u + count);
}

} // namespace vetlis
