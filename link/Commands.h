#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include "programmer/Programmer.h"
#include "protocol/FrameFormat.h"

namespace vetlis {

class ProgrammerLink;

// Opens the port if closed (PortError when it cannot) and selects the chip family.
bool OpenChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode);
// Deselects the chip and closes the port; does nothing when the port is closed.
void CloseChipLink(ProgrammerLink& link);
// After a wait that ran out or a reply that was not valid: selects the same chip
// again and waits until its own reply comes behind every stale one, so the next
// reply read is the answer to the next request. False when the programmer does
// not answer within the given number of attempts, the port is gone, or a stop
// request cuts the waits.
bool ResyncChipLink(ProgrammerLink& link, std::uint8_t familyCode, std::uint8_t addressMode, int attempts);

// Opens the port if closed and asks for the version and serial number.
std::optional<Identification> Identify(ProgrammerLink& link);
// When the port is open: Disconnect, then close it.
void Disconnect(ProgrammerLink& link);

// With the chip selected: reads the first block. An empty socket (or a chip of
// another type) answers with the short "no chip" status reply, which is taken
// as soon as it is whole instead of after the data reply's full wait; anything
// longer is a chip answering, and its first block is kept in firstBlock (when
// given) once the whole reply has come.
Socket LookIntoSocket(ProgrammerLink& link, std::uint8_t readCommand, std::optional<SocketBlock>* firstBlock);

// Opens the port if closed, throws away what is pending and sends the deselect
// once, its reply given the tenths of a second; the port stays open.
bool DeselectBriefly(ProgrammerLink& link, unsigned tenths);

} // namespace vetlis
