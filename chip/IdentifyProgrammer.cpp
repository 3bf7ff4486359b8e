/*
 * Asks the programmer for its version and serial number, lets go of the connection, and then shows
 * either the answer or the no-link message.
 */
#include "Messages.h"
#include "Operations.h"

#include "programmer/Programmer.h"

namespace vetlis {

QString IdentificationMessage(const Identification& id)
{
    // The version is written in hex digits, so a minor number of 11 reads "b"; serial bytes keep
    // their leading zero.
    return QString::asprintf("Ветлис\n\nВерсия: %01x.%01x\n\nСерийный номер: %02x %02x %02x %02x",
                             unsigned{id.Major}, unsigned{id.Minor}, unsigned{id.Serial[0]},
                             unsigned{id.Serial[1]}, unsigned{id.Serial[2]}, unsigned{id.Serial[3]});
}

Outcome IdentifyProgrammer(Programmer& programmer, OperationUi& ui)
{
    const std::optional<Identification> id = programmer.Identify(&ui.Stop());
    // Waited for even after a stop request, and before anything is shown.
    programmer.Disconnect();
    // An identification that did arrive is shown even if a stop was requested meanwhile.
    if (!id && ui.StopRequested())
        return Outcome::Interrupted;
    if (id)
        ui.ShowMessage(IdentificationMessage(*id), MessageType::Information);
    else
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    return id ? Outcome::Done : Outcome::NoLink;
}

} // namespace vetlis
