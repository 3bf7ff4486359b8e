#pragma once

#include "chip/ChipCatalogue.h"
#include "protocol/FrameFormat.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vetlis {

class ProgrammerLink;

enum class Socket { Empty, Holding, NoLink };

using SocketBlock = std::array<std::uint8_t, protocol::BlockLength>;

// Looks into the socket with one chip link: select, read the first block,
// deselect, port closed again. An empty socket (or a chip of another type)
// answers the read with the short "no chip" status reply, which is taken as
// soon as it is whole instead of after the data reply's full wait; anything
// longer is a chip answering, and its first block is kept in firstBlock (when
// given) once the whole reply has come. Throws PortError when the port cannot
// be opened.
Socket ProbeSocket(ProgrammerLink& link, const ChipParameters& chip,
                   std::optional<SocketBlock>* firstBlock = nullptr);

} // namespace vetlis
