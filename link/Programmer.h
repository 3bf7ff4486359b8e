#pragma once

#include "protocol/FrameFormat.h"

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

struct Identification {
    std::uint8_t Major = 0;
    std::uint8_t Minor = 0;
    std::array<std::uint8_t, 4> Serial{};
};

// Select requests sent to bring the line back in step before giving up: time
// enough for a programmer that answers up to about four seconds late.
constexpr int ResyncAttempts = 4;

// What the socket was found to hold.
enum class Socket { Empty, Holding, NoLink };

using SocketBlock = std::array<std::uint8_t, protocol::BlockLength>;

// What a block read came to.
enum class BlockRead {
    Data,     // the block arrived
    NoChip,   // the programmer answered that its socket holds no such chip
    NoReply,  // no valid reply: the wait ran out, was cut, or what came was no reply
};

// The programmer as the operations, the socket probe and the production
// stations see it, whatever it hangs on: one request and its reply per call,
// blocking until the reply, its deadline or a stop request. How requests and
// replies travel is the implementation's own.
class Programmer {
public:
    virtual ~Programmer() = default;

    // Opens the way to the programmer when it is closed (PortError when it cannot).
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    // Closes it without a word to the programmer.
    virtual void Close() = 0;

    // Opens first, then asks for the version and serial number.
    virtual std::optional<Identification> Identify() = 0;
    // When open: tells the programmer the tool is leaving, then closes.
    virtual void Disconnect() = 0;

    // Opens first, then selects the chip family; false when no reply came.
    virtual bool Select(std::uint8_t familyCode, std::uint8_t addressMode) = 0;
    // After a request that got no valid reply: whether bytes came that made
    // none (a reply left over from before may be on its way), or only silence.
    virtual bool HeardBytesWithoutReply() const = 0;
    // After a wait that ran out or a reply that was not valid: selects the same
    // chip again until its own reply comes behind every stale one, so the next
    // reply read answers the next request. False when the programmer does not
    // answer within attempts, the way to it is gone, or a stop request cuts in.
    virtual bool SelectBehindStaleReplies(std::uint8_t familyCode, std::uint8_t addressMode, int attempts) = 0;
    // When open: deselects the chip (its reply waited for), then closes.
    virtual void Deselect() = 0;
    // After a wait cut short: opens if need be, sends the deselect once and
    // gives its reply only the given time; stays open. True when it answered.
    virtual bool DeselectBriefly(std::chrono::milliseconds wait) = 0;

    // Reads the 32 bytes at address into data.
    virtual BlockRead ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data) = 0;
    // Writes data (at most a block) at address; the reply's status, none when
    // no valid reply came.
    virtual std::optional<std::uint8_t> WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                                   std::span<const std::uint8_t> data) = 0;
    // With the chip selected: reads the first block, taking the short "no chip"
    // answer as soon as it is whole instead of after a data reply's full wait.
    // A chip answering leaves its first block in firstBlock, when given.
    virtual Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) = 0;

    // Throws away what arrives until nothing has come for quiet, so a late
    // reply cannot be taken for the answer to the next request.
    virtual void DrainLine(std::chrono::milliseconds quiet) = 0;

    // From now on a stop request cuts every wait short (nullptr: waits run to
    // their reply or deadline). The exchange under way still has a moment to
    // finish; one cut short leaves its reply owed, which the caller settles
    // with SelectBehindStaleReplies before it trusts the programmer again.
    virtual void CutWaitsOn(const platform::StopRequest* stop) = 0;
    // A stop has been requested: no new exchange should start.
    virtual bool WaitsCut() const = 0;
    // Calls watch at least every interval while a wait sleeps, on the waiting
    // thread, for a caller that must act on time while it waits.
    virtual void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval) = 0;
};

} // namespace vetlis
