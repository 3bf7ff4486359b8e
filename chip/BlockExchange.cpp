#include "BlockExchange.h"

#include "link/Commands.h"
#include "link/ProgrammerLink.h"
#include "link/Protocol.h"

#include <algorithm>

namespace vetlis {

using namespace protocol;

BlockExchange::~BlockExchange()
{
    link_.port().close();
}

void BlockExchange::BeforeRequest()
{
    if (drainFirst_) {
        link_.DrainLine();
        drainFirst_ = false;
    }
}

bool BlockExchange::Open(const ChipParameters& chip)
{
    if (OpenChipLink(link_, chip.FamilyCode(), chip.AddressMode))
        return true;
    drainFirst_ = true;
    Close();
    return false;
}

void BlockExchange::Close()
{
    if (link_.port().isOpen())
        BeforeRequest();
    CloseChipLink(link_);
}

BlockExchange::Result BlockExchange::ReadBlock(std::uint8_t readCommand, std::uint32_t address,
                                               std::span<std::uint8_t> data)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        BeforeRequest();
        SendReadBlock(link_, readCommand, address);
        if (link_.WaitReply(DataReplyLength, ReplyTimeout)) {
            const auto& reply = link_.receiver().RxBuffer;
            std::copy_n(reply.begin() + 3, std::min<std::size_t>(data.size(), BlockLength), data.begin());
            link_.ResetReceiver();
            drainFirst_ = attempt > 0;
            return Result::Answered;
        }
        drainFirst_ = true;
        if (link_.CheckStatusReply()) {
            link_.ResetReceiver();
            return Result::NoChip;
        }
    }
    return Result::NoLink;
}

BlockExchange::Result BlockExchange::WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                                const std::uint8_t* data, std::uint8_t count,
                                                std::uint8_t& status)
{
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        BeforeRequest();
        SendWriteBlock(link_, writeCommand, address, data, count);
        if (link_.WaitReply(StatusReplyLength, ReplyTimeout)) {
            status = link_.receiver().RxBuffer[2];
            link_.ResetReceiver();
            drainFirst_ = attempt > 0;
            return status == StatusNoChip ? Result::NoChip : Result::Answered;
        }
        link_.ResetReceiver();
        drainFirst_ = true;
    }
    return Result::NoLink;
}

} // namespace vetlis
