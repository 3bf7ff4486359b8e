/*
 * Decides whether a station may start a chip and tallies how chips end. StartChip takes a place in
 * InProgress, which exactly one ChipEnded or GiveBack must return. State changes under mutex_,
 * which is released before the observer is called. The request to stop now has its own mutex, so a
 * station sleeping on it holds up no tally.
 */
#include "ProductionLedger.h"

#include <utility>

namespace vetlis {

bool ProductionLedger::FinishedLocked() const
{
    // The caller holds mutex_. Without a count, only a stop or failed records finish the run.
    return stopping_ || recordsFailed_ || (count_ && static_cast<std::uint64_t>(totals_.Passed) >= *count_);
}

bool ProductionLedger::Finished() const
{
    std::lock_guard lock(mutex_);
    return FinishedLocked();
}

// Finished is tested before the hold, so a held run can still stop. With a count of 10, 8 passed
// and 2 in progress give Wait; once one of the two fails, the next call gives Go.
ProductionLedger::Start ProductionLedger::StartChip()
{
    {
        std::lock_guard lock(mutex_);
        if (FinishedLocked())
            return Start::Stop;
        if (held_)
            return Start::Paused;
        // A chip in progress may still fail and give its place back.
        if (count_ && static_cast<std::uint64_t>(totals_.Passed + totals_.InProgress) >= *count_)
            return Start::Wait;
        ++totals_.InProgress;
    }
    ReportTotals();
    return Start::Go;
}

void ProductionLedger::GiveBack()
{
    {
        std::lock_guard lock(mutex_);
        --totals_.InProgress;
    }
    ReportTotals();
}

void ProductionLedger::ChipEnded(const ChipResult& result)
{
    {
        std::lock_guard lock(mutex_);
        --totals_.InProgress;
        ++(result.Passed()                                ? totals_.Passed
           : result.What == ChipResult::Kind::Stopped ? totals_.Interrupted
                                                          : totals_.Failed);
    }
    ReportTotals();
}

void ProductionLedger::NumberReserved(std::uint64_t serial)
{
    {
        std::lock_guard lock(mutex_);
        // Stations may report out of order: after 42 the next serial is 43, and a late 41 leaves
        // it there.
        if (!totals_.NextSerial || *totals_.NextSerial <= serial)
            totals_.NextSerial = serial + 1;
    }
    ReportTotals();
}

void ProductionLedger::RecordsAway(const QString& reason)
{
    {
        std::lock_guard lock(mutex_);
        if (recordsAway_ && awayReason_ == reason)
            return;
        recordsAway_ = true;
        awayReason_ = reason;
    }
    observer_.Notice({ProductionNotice::Kind::RecordsAway, reason, {}});
}

void ProductionLedger::RecordsReachable()
{
    {
        std::lock_guard lock(mutex_);
        if (!std::exchange(recordsAway_, false))
            return;
        awayReason_.clear();
    }
    observer_.Notice({ProductionNotice::Kind::RecordsBack, {}, {}});
}

void ProductionLedger::RecordsFailed(const QString& detail)
{
    {
        std::lock_guard lock(mutex_);
        recordsFailed_ = true;
    }
    observer_.Notice({ProductionNotice::Kind::RecordsFailed, detail, {}});
}

bool ProductionLedger::AnyRecordsFailed() const
{
    std::lock_guard lock(mutex_);
    return recordsFailed_;
}

void ProductionLedger::Stop()
{
    stopping_ = true;
}

void ProductionLedger::StopNow()
{
    // The moment first, so nobody sees the request without it.
    {
        // Setting the flag under the waiter's mutex keeps the wake-up from falling between its
        // test and its sleep.
        std::lock_guard lock(stopNowMutex_);
        // A repeated request keeps the first moment, from which SinceStopNow measures.
        if (!stoppingNow_) {
            stopNowAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
            stoppingNow_ = true;
        }
        stopping_ = true;
    }
    stopNowAsked_.notify_all();
}

bool ProductionLedger::StopNowWithin(std::chrono::milliseconds length)
{
    std::unique_lock lock(stopNowMutex_);
    // The predicate returns true without sleeping when the request came earlier, and ignores
    // spurious wake-ups.
    return stopNowAsked_.wait_for(lock, length, [this] { return stoppingNow_.load(); });
}

std::optional<std::chrono::steady_clock::duration> ProductionLedger::SinceStopNow() const
{
    if (!stoppingNow_)
        return std::nullopt;
    const std::chrono::steady_clock::time_point at{std::chrono::steady_clock::duration(stopNowAt_.load())};
    return std::chrono::steady_clock::now() - at;
}

ProductionTotals ProductionLedger::Totals() const
{
    std::lock_guard lock(mutex_);
    return totals_;
}

void ProductionLedger::ReportTotals()
{
    // The totals are read inside this lock, so a later telling never carries older numbers.
    // TotalsChanged must not call back into a method that reports totals: this mutex is not
    // recursive.
    std::lock_guard order(reporting_);
    observer_.TotalsChanged(Totals());
}

} // namespace vetlis
