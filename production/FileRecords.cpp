/*
 * Keeps a run's serial numbers and outcomes in a counter and a log, with two lists in memory:
 * reservations still open and numbers that passed. Check fills both lists from the log without
 * taking the mutex, so it belongs before the stations start; the calls they make afterwards lock
 * it. For each chip, Reserve logs a number first and RecordOutcome logs its result later, so a run
 * cut off in between leaves a reservation the next Check finds.
 */
#include "FileRecords.h"

#include <algorithm>
#include <map>

namespace vetlis {

namespace {

// Both written and searched for: with another text here, reservations in existing logs would count
// as outcomes.
const QString Reserved = QStringLiteral("reserved");

ChipLogLine LineOf(const ChipRecord& chip, const QString& result)
{
    // Values go in by position, and neighbours share a type, so a swapped pair would still
    // compile.
    return {chip.Station.Port, chip.Station.Programmer, chip.Family, chip.Size, chip.ImageCrc, chip.Serial, result,
            chip.Seconds, chip.FieldBytes};
}

} // namespace

FileRecords::FileRecords(SerialCounter* counter, ProductionLog* log, const ChipRecord& product)
    : counter_(counter), log_(log), product_(product)
{
}

std::optional<std::uint64_t> FileRecords::Check()
{
    if (!log_)
        return std::nullopt;
    std::map<std::uint64_t, StationIdentity> reserved;
    passed_.clear();
    std::optional<std::uint64_t> highest;
    log_->ReadBack([&](const ChipLogLine& line) {
        if (!line.Serial)
            return;
        highest = std::max(highest.value_or(0), *line.Serial);
        if (line.Result == ChipResultText({ChipResult::Kind::Ok, 0}))
            passed_.insert(*line.Serial);
        // The last line for a number decides: "reserved" then "ok" closes it, a later "reserved"
        // opens it again.
        if (line.Result == Reserved)
            reserved[*line.Serial] = {QString(), line.Port, line.Programmer};
        else
            reserved.erase(*line.Serial);
    });
    open_.clear();
    for (const auto& [serial, station] : reserved)
        open_.push_back({serial, station});
    // If the log reaches 1042 and the counter would give 1042 next, 1042 is returned; at 1043 the
    // two agree.
    if (counter_ && highest && *highest >= counter_->Next())
        return highest;
    return std::nullopt;
}

std::vector<OpenReservation> FileRecords::OpenReservations(const StationIdentity&)
{
    std::lock_guard lock(mutex_);
    return std::exchange(open_, {});
}

ProductionRecords::Status FileRecords::Reserve(const StationIdentity& station, std::uint64_t& serial, QString& error)
{
    std::lock_guard lock(mutex_);
    if (!counter_) {
        error = QStringLiteral("no serial numbers are kept");
        return Status::Failed;
    }
    const std::optional<std::uint64_t> number = counter_->Reserve(error);
    if (!number)
        return Status::Failed;
    serial = *number;
    if (!log_)
        return Status::Done;
    ChipRecord reservation = product_;
    reservation.Station = station;
    reservation.Serial = serial;
    error = log_->Append(LineOf(reservation, Reserved));
    return error.isEmpty() ? Status::Done : Status::Failed;
}

ProductionRecords::Status FileRecords::RecordOutcome(const ChipRecord& chip, QString& error)
{
    std::lock_guard lock(mutex_);
    // Without a log the run still knows the chips it passed itself.
    if (!log_) {
        if (chip.Serial && chip.Result.Passed())
            passed_.insert(*chip.Serial);
        return Status::Done;
    }
    error = log_->Append(LineOf(chip, ChipResultText(chip.Result)));
    if (!error.isEmpty())
        return Status::Failed;
    // Reached only once the line is logged, so a failed append leaves both lists as they were.
    if (chip.Serial)
        std::erase_if(open_, [&](const OpenReservation& open) { return open.Serial == *chip.Serial; });
    if (chip.Serial && chip.Result.Passed())
        passed_.insert(*chip.Serial);
    return Status::Done;
}

bool FileRecords::PassedBefore(std::uint64_t serial)
{
    std::lock_guard lock(mutex_);
    return passed_.count(serial) > 0;
}

} // namespace vetlis
