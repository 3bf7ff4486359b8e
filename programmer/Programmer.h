#pragma once

#include "protocol/Messages.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>

namespace vetlis::platform {
class StopRequest;
}

namespace vetlis {

using Identification = protocol::Identification;
using SocketBlock = protocol::Block;

// What the socket was found to hold.
enum class Socket { Empty, Holding, NoLink };

// The chip family a chip link selects.
struct ChipSelection {
    std::uint8_t FamilyCode = 0;
    std::uint8_t AddressMode = 0;
};

// What one block request came to.
enum class BlockAnswer {
    Answered,    // the data arrived, or the write's status (in the reply)
    NoChip,      // the programmer answered that its socket holds no such chip
    NoReply,     // no valid reply this time: the wait ran out or what came was none
    OutOfStep,   // the way to the programmer is gone or could not be brought back in step
};

// The programmer as the operations, the socket look and the production
// stations see it, whatever it hangs on: one request and its reply per call,
// blocking until the reply, its deadline or the stop request passed in (null:
// no stop). A stop request cuts the wait under way; the exchange still has a
// moment to finish. Keeping a line in step after a reply that never came is
// the implementation's own affair: the next call starts in step or says it
// could not.
class Programmer {
public:
    virtual ~Programmer() = default;

    // The way to the programmer: opened when closed (PortError when it
    // cannot), closed without a word to the programmer.
    virtual void Open() = 0;
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Opens first, then asks for the version and serial number.
    virtual std::optional<Identification> Identify(const platform::StopRequest* stop) = 0;
    // When open: tells the programmer the tool is leaving, then closes.
    virtual void Disconnect() = 0;

    // Opens first, then selects the chip family; false when the programmer
    // did not answer.
    virtual bool Select(ChipSelection chip, const platform::StopRequest* stop) = 0;
    // When open: deselects the chip (its reply waited for, whatever stop was
    // asked for), then closes.
    virtual void Deselect() = 0;
    // After a run cut short: opens if need be, sends the deselect once and
    // gives its reply only the given time; stays open. True when it answered.
    virtual bool DeselectBriefly(std::chrono::milliseconds wait) = 0;

    // With the chip selected: the 32 bytes at address.
    virtual BlockAnswer ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data,
                                  const platform::StopRequest* stop) = 0;
    // With the chip selected: writes data (at most a page) at address; on
    // Answered, status holds the reply's status.
    virtual BlockAnswer WriteBlock(std::uint8_t writeCommand, std::uint32_t address,
                                   std::span<const std::uint8_t> data, std::uint8_t& status,
                                   const platform::StopRequest* stop) = 0;
    // With the chip selected: reads the first block, taking the short "no
    // chip" answer as soon as it is whole instead of after a data reply's
    // full wait. A chip answering leaves its first block in firstBlock, when given.
    virtual Socket LookIntoSocket(std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock) = 0;

    // Throws away what arrives until nothing has come for quiet, so a late
    // reply cannot be taken for the answer to the next request.
    virtual void DrainLine(std::chrono::milliseconds quiet) = 0;
    // Calls watch at least every interval while a wait sleeps, on the waiting
    // thread, for a caller that must act on time while it waits.
    virtual void WatchDuringWaits(std::function<void()> watch, std::chrono::milliseconds interval) = 0;
};

} // namespace vetlis
