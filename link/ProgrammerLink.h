#pragma once

#include "ComPort.h"
#include "LinkTimings.h"
#include "ReceiveState.h"
#include "Reply.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vetlis::platform {
class StopRequest;
}

namespace vetlis {

// One request frame out, one reply frame back: the frame layer over the port.
class ProgrammerLink {
public:
    explicit ProgrammerLink(ComPort& port, const LinkTimings& timings = {});
    ProgrammerLink(const ProgrammerLink&) = delete;
    ProgrammerLink& operator=(const ProgrammerLink&) = delete;
    ~ProgrammerLink();

    ComPort& Port() { return port_; }
    const ComPort& Port() const { return port_; }
    const ReceiveState& Receiver() const { return rx_; }
    const LinkTimings& Timings() const { return timings_; }

    void ResetReceiver();
    // Sends one request frame: the start byte, payload (the command and its
    // fields), the CRC. Whatever is still pending belongs to an earlier
    // exchange and is thrown away first.
    void SendRequest(std::span<const std::uint8_t> payload);
    // The valid reply of replyLength bytes (plus CRC) that gathered in RxBuffer
    // within the given tenths of a second
    // (Timings().Tenth each); the receiver is then empty for the
    // next exchange. None when the wait ran out, was cut by the stop request,
    // or what came is no valid reply. Every wait sleeps on the port and the
    // stop request alone: no event loop turns below the windows.
    std::optional<Reply> WaitReply(unsigned replyLength, unsigned tenths);
    // The data reply to a block read, as WaitReply; the programmer's short
    // "no chip" answer ends the wait too, once it is whole and the line has
    // been quiet behind it for the quiet time, so that the start of a data
    // reply paused by the line is not taken for it. After a failed wait,
    // NoChipRepliedTo tells which it was.
    std::optional<Reply> WaitDataReply(std::uint8_t readCommand, unsigned tenths);
    // After a wait judged too short: goes on waiting from the bytes that wait
    // had gathered, for a longer reply of which they may be the start.
    std::optional<Reply> ResumeFailedWait(unsigned replyLength, unsigned tenths);
    // After a failed wait for a data reply: were the bytes received in that exchange
    // the programmer's "no chip" status reply to command?
    bool NoChipRepliedTo(std::uint8_t command) const;

    // Throws away whatever is still pending before a request goes out.
    void DiscardPending();
    // After a select request sent to re-synchronise the line: reads whole frames,
    // dropping the stale replies of earlier requests, until the select reply has
    // come as the last frame and the line has been quiet for a while since.
    enum class Resync {
        Answered,
        HeardOthers, // not within timeout, but stale replies came: the programmer is catching up
        Silent,      // nothing came within timeout, or the port has gone
    };
    Resync AwaitSelectReplyBehindStale(std::chrono::milliseconds timeout);
    // Discards what arrives until the line has been quiet for the given time, so a
    // late reply cannot be taken for the answer to the next request.
    void DrainLine(std::chrono::milliseconds quiet);
    // The same for the quiet after a closing request: Timings().DrainQuiet.
    void DrainLine();

    // From now on a stop request wakes every wait at once (nullptr: waits run
    // to their reply or deadline). The exchange under way then has the
    // timings' StopGrace to finish, so a programmer that answers still has its last block told;
    // one that does not has its wait cut, and its reply is owed: the caller
    // brings the line back in step before it trusts it.
    void CutWaitsOn(const platform::StopRequest* stop);
    // A stop has been requested: no new exchange should start.
    bool WaitsCut() const;
    // Calls watch at least every interval while a wait sleeps, on the waiting
    // thread, for a caller that must act on time while it waits.
    void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval);

    // The port is open, opening it first if need be (throws PortError).
    void EnsureOpen();

private:
    using Clock = std::chrono::steady_clock;

    // The port\'s bytes-arrived handler: gathers the reply, or drops what a
    // drain throws away.
    void OnBytesArrived(std::uint16_t count);
    // Sleeps until bytes arrive, the deadline passes or a stop request comes;
    // false once the grace after a stop request has run out.
    bool WaitOnPortUntil(Clock::time_point deadline);
    void DropOwedSelectReplies(unsigned replyLength);
    // Drops the scanned frames at the front of RxBuffer; true when the last
    // whole frame dropped was a select reply.
    bool DropScannedFrames(bool lineQuiet, bool selectWasLast);

    ComPort& port_;
    const LinkTimings timings_;
    // The request under construction, sealed in place.
    std::array<std::uint8_t, protocol::FrameBufferSize> tx_{};
    ReceiveState rx_;
    const platform::StopRequest* stop_ = nullptr;
    // When the grace after the stop request runs out; set once it is heard.
    std::optional<Clock::time_point> cutAt_;
    std::function<void()> watch_;
    std::chrono::milliseconds watchInterval_{0};
    bool draining_ = false;
    // Set once the line has been re-synchronised while the port is open: select
    // replies may still be owed, and are read past in front of any other reply.
    bool selectRepliesOwed_ = false;
    Clock::time_point lastArrival_;
};

} // namespace vetlis
