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

namespace {

// The question to the programmer, cut short by a stop request; the port is
// opened first (PortError when it cannot).
std::optional<Identification> AskIdentity(ProgrammerLink& link, const platform::StopRequest& stop)
{
    struct HearStop {
        ProgrammerLink& Link;
        ~HearStop() { Link.CutWaitsOn(nullptr); }
    } hear{link};
    link.CutWaitsOn(&stop);
    return Identify(link);
}

} // namespace

Outcome IdentifyProgrammer(ProgrammerLink& link, OperationUi& ui)
{
    const std::optional<Identification> id = AskIdentity(link, ui.Stop());
    // Waited for even after a stop request, and before anything is shown.
    Disconnect(link);
    if (!id && ui.StopRequested())
        return Outcome::Interrupted;
    if (id)
        ui.ShowMessage(IdentificationMessage(*id), MessageType::Information);
    else
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    return id ? Outcome::Done : Outcome::NoLink;
}

} // namespace vetlis
