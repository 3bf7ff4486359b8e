#pragma once

#include "ProductionObserver.h"
#include "ProductionRecords.h"
#include "ChipFields.h"
#include "StationTimings.h"

#include "chip/ChipCatalogue.h"
#include "image/MemoryImage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vetlis {

class PortClaim;
class Programmer;

// What a production run is asked to do.
struct ProductionSetup {
    QStringList Ports;                     // the system's names of the programmers' ports
    // Programmers in this process standing for the ports, by the ports'
    // order, the caller's to keep; a port without one (nullptr, or past the
    // end) is a serial port.
    std::vector<Programmer*> Emulated;
    // The serial ports' claims by the ports' order, taken by the caller at
    // the run's start, before anything else of the run is made; a serial
    // port without one is claimed by Start.
    std::vector<std::shared_ptr<const PortClaim>> Claims;
    ChipParameters Chip;
    QString Family;                        // for the records: "24", "25", "93"
    QString Size;                          // for the records: the size as the lists name it
    std::shared_ptr<const MemoryImage> Image;
    ChipFields Fields;                     // not numbered: no serial numbers
    std::optional<std::uint64_t> Count;    // chips to pass; none: until stopped
    StationTimings Timings;                // the bench's unless a test shortens them
    // The station's name in the records, the same on every start of it; none:
    // the host name (which PCs cloned from one image share).
    QString Station;
    // A station that made this many rejects in a row pauses itself, so a bad
    // programmer or a bad reel does not go on using up chips and numbers; 0: never.
    int PauseAfterRejects = 0;
};

// How a finished run went, for an exit code or a window's last word.
struct ProductionSummary {
    ProductionTotals Totals;
    bool AnyLost = false;
    bool RecordsFailed = false;
};

// A production run: one thread per programmer, each with its own port and link,
// sharing one ledger. The caller's thread never waits on a station: Stop and
// StopNow are requests, answered through the observer.
class ProductionRun {
public:
    // records may be null (no serial numbers and no log); observer outlives the run.
    ProductionRun(ProductionSetup setup, ProductionRecords* records, ProductionObserver& observer);
    ~ProductionRun();   // stops at once and waits for the stations
    ProductionRun(const ProductionRun&) = delete;
    ProductionRun& operator=(const ProductionRun&) = delete;

    // Throws PortError, before any station starts, when a serial port
    // cannot be claimed for the run (another job of the tool has it).
    void Start();
    // No new chip starts; the chips in progress finish and are recorded.
    void Stop();
    // The chips in progress end at their next block, recorded as stopped; the
    // chip is still deselected, briefly.
    void StopNow();
    // While held no new chip starts; the chips in progress go on.
    void Hold(bool held);
    // One station starts no new chip while paused; the others go on. Resumed,
    // it counts its rejects in a row afresh. Stations are numbered by the ports' order.
    void PauseStation(int station, bool paused);

    // The station takes on the other programmer it found at its port (and
    // shows) in place of the one on record.
    void AcceptProgrammer(int station);

    bool Finished() const;
    // Blocks until every station has ended; for the command line, not a window.
    ProductionSummary Wait();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace vetlis
