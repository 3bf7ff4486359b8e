#pragma once

#include "ProductionRecords.h"
#include "ChipFields.h"
#include "StationTimings.h"

#include "chip/ChipCatalogue.h"
#include "image/MemoryImage.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

namespace vetlis {

class PortClaim;
class Programmer;
class ProductionLedger;
class ProductionObserver;

// One programmer of a production run and what it shares with the others.
struct StationJob {
    int Station = 0;
    QString PortName;                   // the system's name of the port
    ChipParameters Chip;
    const MemoryImage* Image = nullptr; // shared, read only
    ChipFields Fields;                  // when numbered, with records to reserve the numbers from
    ChipRecord Product;                 // family, size, image checksum and host for the records
    ProductionLedger* Ledger = nullptr;
    ProductionRecords* Records = nullptr;
    ProductionObserver* Observer = nullptr;
    Programmer* Emulated = nullptr;     // answers in place of the port when given
    StationTimings Timings;
    // Closes what an earlier run of this station left open with the
    // programmer identified, before it starts a chip.
    std::function<void(const StationIdentity&)> Settle;
    // Set: no new chip starts here. The station sets it itself after this
    // many rejects in a row (0: never); whoever resumes it clears it.
    std::atomic<bool>* Paused = nullptr;
    int PauseAfterRejects = 0;
    // Set by the person: the other programmer the station found at its port
    // is taken on in place of the one on record. The station clears it.
    std::atomic<bool>* Accept = nullptr;
    // The port's claim for the whole run, so that no other job of the tool
    // takes the port between two chips or while the programmer is away.
    std::shared_ptr<const PortClaim> Claim;
};

// The programmer's loop: wait for a chip, write it with its serial number,
// verify, record it, wait until it is taken out or another chip is in its
// place; until the run is finished. A programmer that stops answering is
// looked for again every few seconds. Makes its own port and link and waits on
// them blocking, so it runs in a thread of its own (a QThread, which the serial
// port needs). True when the run ended with the programmer lost.
bool RunStation(const StationJob& job);

} // namespace vetlis
