#pragma once

#include "ComPort.h"
#include "ReceiveState.h"
#include "Reply.h"

#include <QTimer>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vetlis {

// One request frame out, one reply frame back: the frame layer over the port.
class ProgrammerLink {
public:
    explicit ProgrammerLink(ComPort& port);
    ProgrammerLink(const ProgrammerLink&) = delete;
    ProgrammerLink& operator=(const ProgrammerLink&) = delete;
    ~ProgrammerLink();

    ComPort& Port() { return port_; }
    ReceiveState& Receiver() { return rx_; }

    // The request under construction; the caller fills offsets 1 .. L-1.
    std::array<std::uint8_t, 512> TxBuffer{};

    void ResetReceiver();
    // Sends TxBuffer[0 .. L-1] as a frame: start byte, payload, CRC low, CRC high.
    void SendFrame(unsigned L);
    // The valid reply of N bytes (plus CRC) that gathered in RxBuffer within T
    // tenths of a second; the receiver is then empty for the next exchange.
    // None when the wait ran out or what came is no valid reply. Keeps the
    // event loop turning while it waits, unless told to wait on the port alone.
    std::optional<Reply> WaitReply(unsigned N, unsigned T);
    // After a failed wait for a data reply: were the bytes received in that exchange
    // the programmer's "no chip" status reply to command?
    bool CheckStatusReply(std::uint8_t command) const;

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
    void DrainLine(std::chrono::milliseconds quiet = std::chrono::milliseconds(250));

    // For a caller with nothing but the port to wait for (the command line):
    // the link then sleeps on the port alone and turns the event loop only
    // when eventsWaiting says something else needs it, such as a stop request.
    // A reply costs one wake-up of the process instead of a round of the event
    // loop's dispatch.
    void WaitOnPortAlone(std::function<bool()> eventsWaiting);

    // The port is open, opening it first if need be (throws PortError).
    void EnsureOpen();

    // How long the line must stay silent before the tool believes a reply is
    // complete and nothing more is coming: well above the time a USB adapter may
    // hold back the tail of a reply (16 ms by default).
    static constexpr std::chrono::milliseconds QuietTime{50};

private:
    using Clock = std::chrono::steady_clock;

    // The port\'s bytes-arrived handler: gathers the reply, or drops what a
    // drain throws away.
    void OnBytesArrived(std::uint16_t Count);
    // Sleeps until an event (or, waiting on the port alone, a byte) arrives or
    // the deadline passes.
    void WaitForEventsUntil(Clock::time_point deadline);
    void DropOwedSelectReplies(unsigned N);
    // Drops the scanned frames at the front of RxBuffer; true when the last
    // whole frame dropped was a select reply.
    bool DropScannedFrames(bool lineQuiet, bool selectWasLast);

    ComPort& port_;
    ReceiveState rx_;
    // One timer for every wait; it only wakes the event loop.
    QTimer wake_;
    std::function<bool()> eventsWaiting_;
    bool draining_ = false;
    // Set once the line has been re-synchronised while the port is open: select
    // replies may still be owed, and are read past in front of any other reply.
    bool selectRepliesOwed_ = false;
    Clock::time_point lastArrival_;
};

} // namespace vetlis
