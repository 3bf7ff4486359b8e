#pragma once

#include "ChipResult.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vetlis {

// Who asks for a number, for the record.
struct StationIdentity {
    QString Host;         // the station's name: the host name unless it was given one
    QString Port;
    QString Programmer;   // the programmer's serial number, "00 1c a5 07"
};

// One chip as the records keep it.
struct ChipRecord {
    StationIdentity Station;
    QString Family;
    QString Size;
    std::uint32_t ImageCrc = 0;
    std::optional<std::uint64_t> Serial;
    // What the fields put into the chip: "0010=7b000000 003f=5c"; empty without fields.
    QString FieldBytes;
    ChipResult Result;
    double Seconds = 0;
};

// A number handed out and recorded as reserved whose outcome was never recorded.
struct OpenReservation {
    std::uint64_t Serial = 0;
    StationIdentity Station;
};

// Where a run's serial numbers come from and where every chip's fate is kept:
// a counter file and a log on this PC, or a database that several stations
// share. Called from the stations' threads; an implementation serialises its
// own calls and syncs before it returns, never under the ledger's lock.
class ProductionRecords {
public:
    enum class Status {
        Done,
        Away,      // cannot be reached now; try again later, nothing was recorded
        Failed,    // cannot be kept at all (a full disk, numbers run out): the line stops
    };

    virtual ~ProductionRecords() = default;

    // Reservations that an earlier run of this station with this programmer
    // left without an outcome, whatever port it hung on then; never one of
    // this run's own. Recording them as Unknown closes them.
    virtual std::vector<OpenReservation> OpenReservations(const StationIdentity& station) = 0;

    // Takes the station's name with this programmer for this run before its
    // open reservations are settled: Failed, with the reason, while another
    // run is live under the same name and programmer (a PC cloned from this
    // one, with programmers cloned as well), which would settle this run's
    // live numbers as its own. Records on this PC have nothing to take.
    virtual Status ClaimStation(const StationIdentity& station, QString& error);

    // Whether a chip without a serial number may start now: Away while shared
    // records cannot be reached (error says why), so that no chip is written
    // whose outcome only this PC would know of. Records on this PC always can.
    virtual Status MayStartChip(QString& error);

    // The next serial number, recorded as reserved by station before it is returned.
    virtual Status Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error) = 0;

    // The chip's outcome, on record (synced) when Done: only then does a chip count as passed.
    virtual Status RecordOutcome(const ChipRecord& chip, QString& error) = 0;

    // Whether the records show serial as a chip that passed; false when they
    // cannot be asked now.
    virtual bool PassedBefore(std::uint64_t serial) = 0;

    // The run is stopping: a call waiting on shared records that do not
    // answer ends within a moment (Away), so that no station outlasts a stop.
    // From any thread, while stations call the others.
    virtual void StopWaiting() {}
};

} // namespace vetlis
