#pragma once

#include "ChipCatalogue.h"

#include <cstdint>
#include <span>

namespace vetlis::platform {
class StopRequest;
}

namespace vetlis {

class Programmer;

// The chip link of one operation: selects the chip, moves blocks with up to four
// attempts each, and deselects. Replies carry no address, so the line is kept in
// step instead: after a wait that ran out or a reply that was not valid, the
// chip is selected again and every stale reply read past before the next request
// goes out. A clean run sends exactly its own requests. A stop request cuts
// the wait under way; the deselect at the close is then still waited for.
class BlockExchange {
public:
    enum class Result { Answered, NoChip, NoLink, Stopped };

    static constexpr int Attempts = 4;

    BlockExchange(Programmer& programmer, const platform::StopRequest& stop) : programmer_(programmer), stop_(stop) {}
    BlockExchange(const BlockExchange&) = delete;
    BlockExchange& operator=(const BlockExchange&) = delete;
    // Closes the port when an error leaves the operation early.
    ~BlockExchange();

    // Opens the port (PortError when it cannot) and selects the chip. When the
    // programmer does not answer, or a stop request comes first, the link is
    // closed again: false.
    bool Open(const ChipParameters& chip);
    // Deselects the chip and closes the port.
    void Close();

    // Reads 32 bytes at address into data. NoChip when the programmer answered
    // with a status reply instead.
    Result ReadBlock(std::uint8_t readCommand, std::uint32_t address, std::span<std::uint8_t> data);
    // Writes count bytes at address; on Answered, status holds the reply's status.
    Result WriteBlock(std::uint8_t writeCommand, std::uint32_t address, const std::uint8_t* data,
                      std::uint8_t count, std::uint8_t& status);

private:
    // Brings the line back in step when the last exchange left it in doubt;
    // false when that failed and the link is lost.
    bool BeforeRequest();
    // The last wait failed: whatever answers it may still come.
    void LeftInDoubt() { inDoubt_ = true; }
    // What a failed exchange comes to: Stopped when the stop request cut it.
    Result Failed(Result otherwise) const;

    Programmer& programmer_;
    const platform::StopRequest& stop_;
    std::uint8_t familyCode_ = 0;
    std::uint8_t addressMode_ = 0;
    bool inDoubt_ = false;
};

} // namespace vetlis
