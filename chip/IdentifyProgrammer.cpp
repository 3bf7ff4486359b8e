#include "Messages.h"
#include "Operations.h"

#include "link/Commands.h"
#include "link/ProgrammerLink.h"

namespace vetlis {

QString IdentificationMessage(const Identification& id)
{
    return QString::asprintf("Ветлис\n\nВерсия: %01x.%01x\n\nСерийный номер: %02x %02x %02x %02x",
                             unsigned{id.Major}, unsigned{id.Minor}, unsigned{id.Serial[0]},
                             unsigned{id.Serial[1]}, unsigned{id.Serial[2]}, unsigned{id.Serial[3]});
}

Outcome IdentifyProgrammer(ProgrammerLink& link, OperationUi& ui)
{
    const std::optional<Identification> id = Identify(link);
    // The text is made before the box opens; bytes arriving meanwhile cannot change it.
    if (id)
        ui.ShowMessage(IdentificationMessage(*id), MessageType::Information);
    else
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    Disconnect(link);
    return id ? Outcome::Done : Outcome::NoLink;
}

} // namespace vetlis
