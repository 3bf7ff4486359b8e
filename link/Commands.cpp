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
    if (link.Receiver().RxCount > 0 || link.Port().Waiting() > 0)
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
    link.TxBuffer[1] = CmdIdentify;
    Request(link, 2);
    const std::optional<Reply> reply = link.WaitReply(IdentifyReplyLength, ReplyTimeout);
    if (!reply)
        return std::nullopt;
    const auto payload = reply->Payload();
    Identification id;
    id.Major = payload[VersionMajorAt];
    id.Minor = payload[VersionMinorAt];
    std::copy_n(payload.begin() + SerialNumberAt, id.Serial.size(), id.Serial.begin());
    return id;
}

void Disconnect(ProgrammerLink& link)
{
    if (!link.Port().IsOpen())
        return;
    link.TxBuffer[1] = CmdDisconnect;
    Request(link, 2);
    if (!link.WaitReply(DisconnectReplyLength, ReplyTimeout))
        link.DrainLine();
    link.Port().Close();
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
