#include "ProgrammerLink.h"

#include "protocol/FrameFormat.h"
#include "ReplyScanner.h"

#include "platform/StopRequest.h"

#include <algorithm>
#include <cstring>

namespace vetlis {

namespace {

// A babbling line must not hold the operation forever: a drain gives up after
// this many quiet times, quiet or not.
constexpr int DrainLimitInQuiets = 8;

} // namespace

ProgrammerLink::ProgrammerLink(ComPort& port, const LinkTimings& timings) : port_(port), timings_(timings)
{
    QObject::connect(&port_, &ComPort::BytesArrived, &port_,
                     [this](std::uint16_t count) { OnBytesArrived(count); });
}

ProgrammerLink::~ProgrammerLink()
{
    QObject::disconnect(&port_, &ComPort::BytesArrived, &port_, nullptr);
}

void ProgrammerLink::OnBytesArrived(std::uint16_t count)
{
    lastArrival_ = Clock::now();
    if (draining_) {
        port_.DiscardReceived();
        return;
    }
    AccumulateReceived(rx_, port_, count);
}

void ProgrammerLink::CutWaitsOn(const platform::StopRequest* stop)
{
    stop_ = stop;
    cutAt_.reset();
}

bool ProgrammerLink::WaitsCut() const
{
    return stop_ != nullptr && stop_->Requested();
}

void ProgrammerLink::WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval)
{
    watch_ = std::move(watch);
    watchInterval_ = interval;
}

bool ProgrammerLink::WaitOnPortUntil(Clock::time_point deadline)
{
    if (watch_) {
        watch_();
        deadline = std::min(deadline, Clock::now() + watchInterval_);
    }
    // A request already heard is not listened for again: its wake handle stays
    // ready, and the grace is what is left.
    const platform::StopRequest* listen = stop_;
    if (WaitsCut()) {
        const auto now = Clock::now();
        if (!cutAt_)
            cutAt_ = now + timings_.StopGrace;
        if (now >= *cutAt_)
            return false;
        deadline = std::min(deadline, *cutAt_);
        listen = nullptr;
    }
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    // One millisecond past the deadline, so the strict comparison has passed when it ends.
    const int milliseconds = static_cast<int>(std::max<std::chrono::milliseconds::rep>(remaining.count(), 0)) + 1;
    // Woken by the request: the next round starts the grace.
    port_.WaitForBytes(milliseconds, listen);
    return true;
}

void ProgrammerLink::ResetReceiver()
{
    rx_.RxCount = 0;
    rx_.ReplyDone = false;
}

void ProgrammerLink::SendRequest(std::span<const std::uint8_t> payload)
{
    // A clean line costs no flush.
    if (rx_.RxCount > 0 || port_.Waiting() > 0)
        DiscardPending();
    else
        ResetReceiver();
    const std::size_t length = payload.size() + 1;
    std::copy(payload.begin(), payload.end(), tx_.begin() + 1);
    protocol::SealFrame(tx_, length);
    port_.QueueBytes(tx_.data(), static_cast<std::uint16_t>(length + 2));
}

std::optional<Reply> ProgrammerLink::WaitReply(unsigned replyLength, unsigned tenths)
{
    const unsigned frameLength = replyLength + 2;
    const auto deadline = Clock::now() + timings_.Tenth * tenths;
    for (;;) {
        if (selectRepliesOwed_ && rx_.RxCount >= frameLength)
            DropOwedSelectReplies(replyLength);
        if (rx_.RxCount >= frameLength)
            break;
        // A port that went away while waiting has nothing more to give.
        if (!port_.IsOpen())
            break;
        if (Clock::now() > deadline) {
            // Fewer bytes than a whole reply were not reported; they are judged too.
            port_.TakeWaiting();
            if (selectRepliesOwed_)
                DropOwedSelectReplies(replyLength);
            break;
        }
        port_.ExpectBytes(frameLength - rx_.RxCount);
        if (!WaitOnPortUntil(deadline))
            break;
    }
    if (!JudgeReply(rx_, replyLength))
        return std::nullopt;
    Reply reply(std::span(rx_.RxBuffer.data(), replyLength));
    ResetReceiver();
    return reply;
}

std::optional<Reply> ProgrammerLink::WaitDataReply(std::uint8_t readCommand, unsigned tenths)
{
    using protocol::DataReplyLength;
    using protocol::StatusReplyLength;
    constexpr unsigned frameLength = DataReplyLength + 2;
    constexpr unsigned statusFrame = StatusReplyLength + 2;
    const auto deadline = Clock::now() + timings_.Tenth * tenths;
    for (;;) {
        if (selectRepliesOwed_ && rx_.RxCount >= statusFrame)
            DropOwedSelectReplies(rx_.RxCount >= frameLength ? DataReplyLength : StatusReplyLength);
        if (rx_.RxCount >= frameLength || !port_.IsOpen())
            break;
        const auto now = Clock::now();
        const bool noChip = HoldsNoChipReply(rx_, readCommand);
        if (noChip && now - lastArrival_ >= timings_.QuietTime)
            break;
        if (now > deadline) {
            port_.TakeWaiting();
            if (selectRepliesOwed_)
                DropOwedSelectReplies(DataReplyLength);
            break;
        }
        // Behind a whole status reply any byte at all shows a data reply.
        port_.ExpectBytes(noChip ? 1 : rx_.RxCount < statusFrame ? statusFrame - rx_.RxCount : frameLength - rx_.RxCount);
        if (!WaitOnPortUntil(noChip ? std::min(deadline, lastArrival_ + timings_.QuietTime) : deadline))
            break;
    }
    if (!JudgeReply(rx_, DataReplyLength))
        return std::nullopt;
    Reply reply(std::span(rx_.RxBuffer.data(), DataReplyLength));
    ResetReceiver();
    return reply;
}

std::optional<Reply> ProgrammerLink::ResumeFailedWait(unsigned replyLength, unsigned tenths)
{
    // A failed wait empties the area without touching its bytes, and nothing
    // is taken from the port between waits: they are still there.
    rx_.RxCount = rx_.LastFailedCount;
    return WaitReply(replyLength, tenths);
}

// A select reply the programmer still owed from a re-synchronisation that gave
// up waiting for it comes, in order, before the reply to any later request;
// a reply of another length cannot be one, so the owed one is read past.
void ProgrammerLink::DropOwedSelectReplies(unsigned replyLength)
{
    constexpr std::size_t SelectFrame = protocol::SelectReplyLength + 2;
    if (replyLength + 2 == SelectFrame)
        return;
    while (rx_.RxCount >= replyLength + 2 && !ReplyIsValid(rx_, replyLength)
           && ScanReply(std::span(rx_.RxBuffer.data(), SelectFrame), true).What == ScannedReply::Kind::SelectReply) {
        std::memmove(rx_.RxBuffer.data(), rx_.RxBuffer.data() + SelectFrame, rx_.RxCount - SelectFrame);
        rx_.RxCount -= SelectFrame;
    }
}

bool ProgrammerLink::NoChipRepliedTo(std::uint8_t command) const
{
    return NoChipReplied(rx_, command);
}

void ProgrammerLink::DiscardPending()
{
    port_.DiscardReceived();
    ResetReceiver();
}

bool ProgrammerLink::DropScannedFrames(bool lineQuiet, bool selectWasLast)
{
    std::size_t front = 0;
    for (;;) {
        const ScannedReply scan = ScanReply(std::span(rx_.RxBuffer.data() + front, rx_.RxCount - front), lineQuiet);
        if (scan.What == ScannedReply::Kind::NeedMore)
            break;
        if (scan.What != ScannedReply::Kind::Skip)
            selectWasLast = scan.What == ScannedReply::Kind::SelectReply;
        front += scan.Length;
    }
    std::memmove(rx_.RxBuffer.data(), rx_.RxBuffer.data() + front, rx_.RxCount - front);
    rx_.RxCount -= static_cast<std::uint32_t>(front);
    return selectWasLast;
}

// The programmer answers one request at a time, in order. A select reply that
// comes as the last frame, with nothing after it, is therefore the answer to
// the select just sent, and every request before it has been answered or
// never will be. Bytes that are no frame (a corrupted reply, noise) are passed
// over; a whole frame after a select reply shows that select was not the last
// one answered.
ProgrammerLink::Resync ProgrammerLink::AwaitSelectReplyBehindStale(std::chrono::milliseconds timeout)
{
    ResetReceiver();
    selectRepliesOwed_ = true;
    // Every byte counts here: silence is what tells a reply complete.
    port_.ExpectBytes(1);
    bool heard = false;
    const auto start = Clock::now();
    // A reply that came just before the deadline still gets its quiet time.
    const auto deadline = start + timeout;
    const auto giveUp = deadline + timings_.QuietTime;
    lastArrival_ = start;
    bool selectLast = false;
    for (;;) {
        const auto now = Clock::now();
        const bool lineQuiet = now - lastArrival_ >= timings_.QuietTime;
        heard = heard || rx_.RxCount > 0;
        selectLast = DropScannedFrames(lineQuiet, selectLast);
        if (selectLast && lineQuiet && rx_.RxCount == 0)
            return Resync::Answered;
        // Bytes still to be judged, or a select reply to be confirmed, are settled
        // by the silence after them.
        const bool settling = selectLast || rx_.RxCount > 0;
        if (!port_.IsOpen() || now > giveUp || (now > deadline && !settling))
            break;
        if (!WaitOnPortUntil(settling ? std::min(giveUp, lastArrival_ + timings_.QuietTime) : deadline))
            break;
    }
    ResetReceiver();
    return heard && port_.IsOpen() ? Resync::HeardOthers : Resync::Silent;
}

void ProgrammerLink::DrainLine()
{
    DrainLine(timings_.DrainQuiet);
}

void ProgrammerLink::DrainLine(std::chrono::milliseconds quiet)
{
    const auto giveUp = Clock::now() + DrainLimitInQuiets * quiet;
    draining_ = true;
    port_.ExpectBytes(1);
    port_.DiscardReceived();
    lastArrival_ = Clock::now();
    while (port_.IsOpen()) {
        const auto quietUntil = lastArrival_ + quiet;
        const auto now = Clock::now();
        if (now > quietUntil || now > giveUp || !WaitOnPortUntil(std::min(quietUntil, giveUp)))
            break;
    }
    draining_ = false;
    DiscardPending();
}

void ProgrammerLink::EnsureOpen()
{
    if (!port_.IsOpen()) {
        port_.Open();
        selectRepliesOwed_ = false;
    }
}

} // namespace vetlis
