#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "protocol/FrameFormat.h"

namespace vetlis {

class ProgrammerLink;

// Select requests sent to bring the line back in step before giving up: time
// enough for a programmer that answers up to about four seconds late.
constexpr int ResyncAttempts = 4;

struct Identification {
    std::uint8_t Major = 0;
    std::uint8_t Minor = 0;
    std::array<std::uint8_t, 4> Serial{};
};

// Opens the port if closed (PortError when it cannot) and selects the chip family.
bool OpenChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode);
// Deselects the chip and closes the port; does nothing when the port is closed.
void CloseChipLink(ProgrammerLink& link);
// After a wait that ran out or a reply that was not valid: selects the same chip
// again and waits until its own reply comes behind every stale one, so the next
// reply read is the answer to the next request. False when the programmer does
// not answer within the given number of attempts, the port is gone, or a stop
// request cuts the waits.
bool ResyncChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode,
                    int attempts = ResyncAttempts);

// Opens the port if closed and asks for the version and serial number.
std::optional<Identification> Identify(ProgrammerLink& link);
// When the port is open: Disconnect, then close it.
void Disconnect(ProgrammerLink& link);

// Block requests; each is followed by its wait in the caller.
void SendReadBlock(ProgrammerLink& link, std::uint8_t readCommand, std::uint32_t address);
void SendWriteBlock(ProgrammerLink& link, std::uint8_t writeCommand, std::uint32_t address,
                    const std::uint8_t* data, std::uint8_t count);

} // namespace vetlis
