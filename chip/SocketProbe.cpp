/*
 * Selects the chip, looks at its first block and ends the link again: deselected after an answer,
 * closed outright when the programmer gave none.
 */
#include "SocketProbe.h"

namespace vetlis {

Socket ProbeSocket(Programmer& programmer, const ChipParameters& chip, std::optional<SocketBlock>* firstBlock)
{
    if (!programmer.Select({chip.FamilyCode(), chip.AddressMode}, nullptr)) {
        programmer.Close();
        return Socket::NoLink;
    }
    const Socket socket = programmer.LookIntoSocket(chip.ReadCommand, firstBlock);
    if (socket == Socket::NoLink)
        programmer.Close();
    else
        programmer.Deselect();
    return socket;
}

} // namespace vetlis
