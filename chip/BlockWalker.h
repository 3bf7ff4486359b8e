#pragma once

#include "ChipCatalogue.h"
#include "OperationUi.h"
#include "Operations.h"

#include <cstdint>
#include <functional>
#include <span>

namespace vetlis {

class Programmer;

// One operation's chip link and its walk over the chip: selects the chip,
// visits the addresses in steps with the progress and the stop request
// looked after, moves blocks with up to four attempts each, and deselects.
// What is done with each step is the operation's.
class BlockWalker {
public:
    static constexpr int Attempts = 4;

    // Done, or what stopped the walk; address and length: the step's bytes.
    using Visit = std::function<Outcome(std::uint32_t address, std::uint32_t length)>;

    BlockWalker(Programmer& programmer, const ChipParameters& chip, OperationUi& ui)
        : programmer_(programmer), chip_(chip), ui_(ui)
    {
    }
    BlockWalker(const BlockWalker&) = delete;
    BlockWalker& operator=(const BlockWalker&) = delete;
    // Closes the port when an error leaves the operation early.
    ~BlockWalker();

    // Opens the port (PortError when it cannot) and selects the chip: Done,
    // or NoLink when the programmer does not answer, Interrupted when a stop
    // request came first; the link is closed again then.
    Outcome Open();
    // Deselects the chip and closes the port, even after a stop request.
    void Close();

    // Visits every range in steps of step bytes (each range's last shorter),
    // with the progress counted over the ranges' bytes from 0; stops at the
    // first step that is not Done, or before a step once a stop is requested.
    Outcome Walk(const ChipRanges& ranges, std::uint32_t step, const Visit& visit);
    // How far the walk got: the progress position, the bytes done before the
    // step it stopped in (or within it, where the step said so).
    std::uint32_t Reached() const { return reached_; }
    // A step that got part of the way: the bytes of its range done so far.
    void ReachedWithinStep(std::uint32_t address) { reached_ = stepBase_ + (address - stepStart_); }

    bool StopRequested() const { return ui_.StopRequested(); }

    // The 32 bytes at address.
    Outcome Read(std::uint32_t address, std::span<std::uint8_t> into);
    // Writes data (at most a page) at address; Failed when the programmer
    // reports a write error.
    Outcome Write(std::uint32_t address, std::span<const std::uint8_t> data);

private:
    // What a block that got no answer comes to.
    Outcome Unanswered() const;
    // A block request with up to Attempts tries while it goes unanswered.
    template <typename Request>
    Outcome Retried(const Request& request);

    Programmer& programmer_;
    const ChipParameters& chip_;
    OperationUi& ui_;
    std::uint32_t reached_ = 0;
    std::uint32_t stepBase_ = 0;
    std::uint32_t stepStart_ = 0;
};

} // namespace vetlis
