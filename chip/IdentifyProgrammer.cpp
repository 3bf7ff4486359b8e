#include "Messages.h"
#include "Operations.h"

#include "programmer/Programmer.h"

namespace vetlis {

QString IdentificationMessage(const Identification& id)
{
    return QString::asprintf("Ветлис\n\nВерсия: %01x.%01x\n\nСерийный номер: %02x %02x %02x %02x",
                             unsigned{id.Major}, unsigned{id.Minor}, unsigned{id.Serial[0]},
                             unsigned{id.Serial[1]}, unsigned{id.Serial[2]}, unsigned{id.Serial[3]});
}

Outcome IdentifyProgrammer(Programmer& programmer, OperationUi& ui)
{
    const std::optional<Identification> id = programmer.Identify(&ui.Stop());
    // The answer, or the no-link message, comes after the one wait for the
    // reply; the closing request follows once the person has seen it, and
    // goes after a stop request too.
    Outcome outcome = Outcome::Interrupted;
    if (id) {
        ui.ShowMessage(IdentificationMessage(*id), MessageType::Information);
        outcome = Outcome::Done;
    } else if (!ui.StopRequested()) {
        ui.ShowMessage(MsgNoLink, MessageType::Error);
        outcome = Outcome::NoLink;
    }
    programmer.Disconnect();
    return outcome;
}

} // namespace vetlis
