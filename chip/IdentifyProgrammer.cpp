#include "Messages.h"
#include "Operations.h"

#include "link/Programmer.h"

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
std::optional<Identification> AskIdentity(Programmer& programmer, const platform::StopRequest& stop)
{
    struct HearStop {
        Programmer& Asked;
        ~HearStop() { Asked.CutWaitsOn(nullptr); }
    } hear{programmer};
    programmer.CutWaitsOn(&stop);
    return programmer.Identify();
}

} // namespace

Outcome IdentifyProgrammer(Programmer& programmer, OperationUi& ui)
{
    const std::optional<Identification> id = AskIdentity(programmer, ui.Stop());
    // Waited for even after a stop request, and before anything is shown.
    programmer.Disconnect();
    if (!id && ui.StopRequested())
        return Outcome::Interrupted;
    if (id)
        ui.ShowMessage(IdentificationMessage(*id), MessageType::Information);
    else
        ui.ShowMessage(MsgNoLink, MessageType::Error);
    return id ? Outcome::Done : Outcome::NoLink;
}

} // namespace vetlis
