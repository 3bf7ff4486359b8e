#pragma once

#include "ChipResult.h"

#include "link/PortError.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vetlis {

// Whether a station starts new chips; the chip under way always finishes.
enum class StationPause {
    No,
    Asked,          // someone paused it
    AfterFailures,  // it paused itself: its last chips in a row were rejects
};

// What one programmer of the line is doing now.
struct StationState {
    enum class Phase {
        Identifying,     // asking the programmer for its serial number
        WaitingForChip,  // the socket is empty (or the count is reached for now)
        WaitingForRecords, // a chip is in, but the shared records cannot give its number now (Reason says why)
        Writing,
        Verifying,
        TakeOut,         // finished: LastResult says how; waiting for the socket to empty
        AlreadyWritten,  // the chip put in holds the image and a number on record as passed (Serial): not written again
        Lost,            // no answer; looked for again every few seconds (Reason says why)
        OtherProgrammer, // another programmer (Answering) answers at the port than the one on record: no chip
                         // is written until the one on record is back or the person accepts this one
        Paused,          // a chip is in the socket, but no new chip starts now
        Done,            // the run is over for this programmer
    };

    Phase Now = Phase::Identifying;
    int Percent = 0;                      // Writing, Verifying
    bool Silent = false;                  // Writing, Verifying: the programmer has not answered for a while
    std::optional<std::uint64_t> Serial;  // the chip's number, from reservation to take-out
    ChipResult LastResult;                // TakeOut
    QString Reason;                       // Lost: the port's or the link's complaint; WaitingForRecords: the database's
    std::optional<PortProblem> PortTrouble;  // Lost: what failed at the port; none: the programmer was silent
    QString Answering;                    // OtherProgrammer: its serial number ("00 1c a5 08")
    StationPause Paused = StationPause::No;
    int RejectsInARow = 0;                // since its last good chip or its resume
};

// The run's tallies, as they stand.
struct ProductionTotals {
    int Passed = 0;
    int Failed = 0;
    int InProgress = 0;
    std::optional<std::uint64_t> NextSerial;  // the number the next chip gets
    int Interrupted = 0;                      // ended unfinished by a stop at once: neither passed nor a reject
};

// Something the person must know that belongs to no one chip in progress.
struct ProductionNotice {
    enum class Kind {
        RecordsFailed,           // a record cannot be written (Detail why): no chip starts any more
        RecordsAway,             // the shared records cannot be reached (Detail why): no chip starts until they are back
        RecordsBack,
        UnresolvedReservations,  // Numbers were reserved by a run that ended without a result
    };

    Kind What = Kind::RecordsFailed;
    QString Detail;                       // the file system's or the database's own words
    std::vector<std::uint64_t> Numbers;
};

// Everything a production run tells the person. Called from the stations'
// threads, never under the ledger's lock; an implementation must be
// thread-safe and must not block (a window queues the call to its own thread).
class ProductionObserver {
public:
    virtual ~ProductionObserver() = default;

    // A programmer's port, then its serial number once identified ("00 1c a5 07").
    virtual void StationAdded(int station, const QString& port) = 0;
    virtual void ProgrammerIdentified(int station, const QString& programmerSerial) = 0;
    virtual void StationChanged(int station, const StationState& state) = 0;
    virtual void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) = 0;
    virtual void TotalsChanged(const ProductionTotals& totals) = 0;
    virtual void Notice(const ProductionNotice& notice) = 0;
    // The last station has ended: the run is over, from the thread that ended
    // last. Whoever waits for the end hears it here instead of looking.
    virtual void RunEnded() {}
};

} // namespace vetlis
