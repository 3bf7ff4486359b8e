#pragma once

#include "ChipBench.h"
#include "SoakRandom.h"

#include "emulator/Emulator.h"

#include <QString>

#include <chrono>

namespace vetlis::soak {

// What can go wrong on the line during one operation.
enum class LinkFault { None, Dropped, Corrupted, Late, Split, Garbage, Silent, Pulled };
// What can be wrong in the socket during one operation.
enum class SocketFault { None, EmptySocket, OtherFamily, WriteProtected };

QString Name(LinkFault fault);
QString Name(SocketFault fault);

// The faults one operation runs under.
struct FaultDraw {
    LinkFault Link = LinkFault::None;
    SocketFault Socket = SocketFault::None;
    // For the faults of one exchange: which request of the operation, from 1.
    // For a pulled cable: the last request that still gets its reply.
    int Request = 0;
    std::chrono::milliseconds LateBy{0};
    // Late replies in a row, each as late again; and, now and then, the reply
    // right after them lost as well.
    int LateCount = 1;
    bool DropAfterLate = false;
    // Every reply split as well: a reply that needed a second attempt then still
    // trickles in after the next request has gone out, unless the line is drained.
    bool SplitToo = false;
    int Pieces = 0;
    std::chrono::milliseconds SplitGap{0};
    int GarbageBytes = 0;

    // A fault of one exchange, aimed at a request.
    bool Aimed() const;
    bool Splits() const { return Link == LinkFault::Split || SplitToo; }
    // Faults under which the tool may give up with no link instead of finishing:
    // a programmer that stays behind for longer than the tool waits to catch up.
    bool MayLoseTheLink() const { return Link == LinkFault::Late && (LateCount > 1 || DropAfterLate); }
    // How many replies the aimed fault can spoil at most.
    int MostInjected() const { return Link == LinkFault::Late ? LateCount + (DropAfterLate ? 1 : 0) : 1; }
    // The kind, for the tally.
    QString Kind() const;
    QString Describe() const;
};

// Mostly no fault at all; the slow faults (a silent programmer, a pulled cable,
// late and lost replies) rarely, so that the soak keeps to its time.
FaultDraw DrawFaults(SoakRandom& random);

// Fits the faults to an operation of that many requests: aims a fault of one
// exchange at one of them, and keeps the pauses between pieces of split replies
// to a fraction of a second over the whole operation.
void FitFaults(FaultDraw& faults, int requests, SoakRandom& random);

// Puts the socket fault in place; the socket is put back by ChipBench::RestoreSocket.
void ApplySocketFault(const FaultDraw& faults, ChipBench& bench);

// Arms the line faults for the requests after the requestsBefore already served.
void ApplyLinkFault(const FaultDraw& faults, emu::Emulator& programmer, int requestsBefore);

} // namespace vetlis::soak
