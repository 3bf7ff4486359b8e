#include "FaultPlan.h"

#include <algorithm>
#include <array>

namespace vetlis::soak {

QString Name(LinkFault fault)
{
    switch (fault) {
    case LinkFault::None: return QStringLiteral("none");
    case LinkFault::Dropped: return QStringLiteral("dropped reply");
    case LinkFault::Corrupted: return QStringLiteral("corrupted reply");
    case LinkFault::Late: return QStringLiteral("late reply");
    case LinkFault::Split: return QStringLiteral("split replies");
    case LinkFault::Garbage: return QStringLiteral("garbage-prefixed replies");
    case LinkFault::Silent: return QStringLiteral("silent programmer");
    case LinkFault::Pulled: return QStringLiteral("pulled cable");
    }
    return {};
}

QString Name(SocketFault fault)
{
    switch (fault) {
    case SocketFault::None: return QStringLiteral("none");
    case SocketFault::EmptySocket: return QStringLiteral("empty socket");
    case SocketFault::OtherFamily: return QStringLiteral("chip of another family");
    case SocketFault::WriteProtected: return QStringLiteral("write-protected chip");
    }
    return {};
}

bool FaultDraw::Aimed() const
{
    return Link == LinkFault::Dropped || Link == LinkFault::Corrupted || Link == LinkFault::Late
        || Link == LinkFault::Pulled;
}

QString FaultDraw::Kind() const
{
    return SplitToo ? Name(Link) + QStringLiteral(" with split replies") : Name(Link);
}

QString FaultDraw::Describe() const
{
    QString text = QStringLiteral("line: %1").arg(Name(Link));
    if (Aimed())
        text += QStringLiteral(" at request %1 of the operation").arg(Request);
    if (Link == LinkFault::Late)
        text += QStringLiteral(", %1 in a row %2 ms late each").arg(LateCount).arg(LateBy.count());
    if (Link == LinkFault::Late && DropAfterLate)
        text += QStringLiteral(", the reply after them lost");
    if (SplitToo)
        text += QStringLiteral(", with split replies");
    if (Splits())
        text += QStringLiteral(", %1 pieces %2 ms apart").arg(Pieces).arg(SplitGap.count());
    if (Link == LinkFault::Garbage)
        text += QStringLiteral(", %1 bytes").arg(GarbageBytes);
    return text + QStringLiteral("; socket: %1").arg(Name(Socket));
}

FaultDraw DrawFaults(SoakRandom& random)
{
    // What they cost: about 1.5 s for a lost reply, 2 to 12 s for late ones, 2.3 s
    // for a silent programmer, 3 to 4 s for a pulled cable; an empty socket
    // makes a read or compare wait out its first block, 1 s.
    static constexpr std::array<int, 8> LinkWeights{143, 6, 10, 5, 14, 12, 3, 3};
    static constexpr std::array<int, 4> SocketWeights{94, 2, 2, 2};
    FaultDraw faults;
    faults.Link = static_cast<LinkFault>(random.Weighted(LinkWeights));
    faults.Socket = static_cast<SocketFault>(random.Weighted(SocketWeights));
    // Always later than the 1 s wait, up to four times it; a late reply holds
    // back every reply after it, so several in a row add up.
    faults.LateBy = std::chrono::milliseconds(random.Between(1100, 4000));
    faults.LateCount = random.Chance(60) ? 1 : random.Between(2, 3);
    faults.DropAfterLate = random.Chance(20);
    // Above all a late reply: the retry's own reply then follows it on the line.
    const bool oneExchange = faults.Link == LinkFault::Dropped || faults.Link == LinkFault::Corrupted;
    faults.SplitToo = (faults.Link == LinkFault::Late && random.Chance(70)) || (oneExchange && random.Chance(30));
    faults.Pieces = random.Between(2, 8);
    faults.GarbageBytes = random.Between(1, 12);
    return faults;
}

void FitFaults(FaultDraw& faults, int requests, SoakRandom& random)
{
    faults.Request = faults.Aimed() && requests > 0 ? random.Between(1, requests) : 0;
    // A 93-family chip takes one exchange per byte: thousands of replies. Fewer
    // pieces first; only when even two would take too long, no pause at all.
    constexpr int GapsAllowed = 300;
    if (requests > 0)
        faults.Pieces = std::max(2, std::min(faults.Pieces, 1 + GapsAllowed / requests));
    faults.SplitGap = std::chrono::milliseconds(requests * (faults.Pieces - 1) <= GapsAllowed ? 1 : 0);
}

void ApplySocketFault(const FaultDraw& faults, ChipBench& bench)
{
    const SocketChip& chip = bench.Chip();
    switch (faults.Socket) {
    case SocketFault::None: break;
    case SocketFault::EmptySocket: bench.Programmer().setChip(0, chip.Size, chip.PageSize); break;
    case SocketFault::OtherFamily:
        bench.Programmer().setChip(chip.Family % 3 + 1, chip.Size, chip.PageSize);
        break;
    case SocketFault::WriteProtected: bench.Programmer().setWriteProtected(true); break;
    }
}

void ApplyLinkFault(const FaultDraw& faults, emu::Emulator& programmer, int requestsBefore)
{
    emu::Faults armed;
    const int request = requestsBefore + faults.Request;
    if (faults.Splits()) {
        armed.SplitPieces = faults.Pieces;
        armed.SplitGap = faults.SplitGap;
    }
    switch (faults.Link) {
    case LinkFault::None: break;
    case LinkFault::Dropped: armed.DropReply = request; break;
    case LinkFault::Corrupted: armed.CorruptReply = request; break;
    case LinkFault::Late:
        armed.LateReply = request;
        armed.LateCount = faults.LateCount;
        armed.LateBy = faults.LateBy;
        if (faults.DropAfterLate)
            armed.DropReply = request + faults.LateCount;
        break;
    case LinkFault::Split: break;
    case LinkFault::Garbage: armed.GarbageBytes = faults.GarbageBytes; break;
    case LinkFault::Silent: armed.Silent = true; break;
    case LinkFault::Pulled: armed.CloseAfter = request; break;
    }
    programmer.setFaults(armed);
}

} // namespace vetlis::soak
