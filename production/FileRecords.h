#pragma once

#include "ProductionLog.h"
#include "ProductionRecords.h"
#include "SerialCounter.h"

#include <QString>

#include <mutex>
#include <optional>
#include <set>

namespace vetlis {

// The records of a production run on this PC: serial numbers from a counter
// file, every reservation and every outcome a line in the log. Either may be
// missing (no serial numbers, no log); both are opened and locked by the
// caller, and outlive this object.
class FileRecords : public ProductionRecords {
public:
    // product: the family, size and image checksum that reservation lines carry.
    FileRecords(SerialCounter* counter, ProductionLog* log, const ChipRecord& product);

    // Reads the log back: the reservations it holds without an outcome. The
    // highest number in the log when the counter is about to give it again,
    // a reason to refuse the run; nothing when the two agree.
    std::optional<std::uint64_t> Check();

    // The log is this run's alone: whatever it held open is handed over once,
    // to the first station that asks.
    std::vector<OpenReservation> OpenReservations(const StationIdentity& station) override;
    Status Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error) override;
    Status RecordOutcome(const ChipRecord& chip, QString& error) override;
    bool PassedBefore(std::uint64_t serial) override;

private:
    std::mutex mutex_;
    SerialCounter* counter_;
    ProductionLog* log_;
    ChipRecord product_;
    std::vector<OpenReservation> open_;
    std::set<std::uint64_t> passed_;
};

} // namespace vetlis
