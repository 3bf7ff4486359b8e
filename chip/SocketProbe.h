#pragma once

#include "chip/ChipCatalogue.h"
#include "programmer/Programmer.h"

#include <optional>

namespace vetlis {

// Looks into the socket with one chip link: select, read the first block,
// deselect, closed again. An empty socket (or a chip of another type) answers
// the read with the short "no chip" status reply, taken as soon as it is whole;
// anything longer is a chip answering, and its first block is kept in
// firstBlock (when given). Throws PortError when the port cannot be opened.
Socket ProbeSocket(Programmer& programmer, const ChipParameters& chip,
                   std::optional<SocketBlock>* firstBlock = nullptr);

} // namespace vetlis
