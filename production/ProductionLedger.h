#pragma once

#include "ProductionObserver.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>

namespace vetlis {

// What the programmers of one production run share, behind one mutex: the
// count of chips still to do, the tallies and whether the run goes on. Nothing
// slow happens under the mutex (no file, no port), and the observer hears of
// every change after it is released. Every member may be called from any thread.
class ProductionLedger {
public:
    enum class Start { Go, Wait, Paused, Stop };

    ProductionLedger(std::optional<std::uint64_t> count, ProductionObserver& observer)
        : count_(count), observer_(observer)
    {
    }

    // May a station start a chip now? On Go the chip holds a place in the count
    // until ChipEnded or GiveBack.
    Start StartChip();
    // A chip that got no further than its reservation.
    void GiveBack();
    // A chip whose outcome is on record; only then does it count as passed.
    // One cut short by StopNow is counted apart from the rejects.
    void ChipEnded(const ChipResult& result);
    void NumberReserved(std::uint64_t serial);

    // The shared records cannot be reached now, or can again, as a station
    // found them: the observer hears of it once for the whole run, not once
    // per programmer, and again only when the reason changes.
    void RecordsAway(const QString& reason);
    void RecordsReachable();

    // The records cannot be kept: no chip starts any more.
    void RecordsFailed(const QString& detail);
    bool AnyRecordsFailed() const;

    // While held no new chip starts, and the run goes on once let go: a window
    // asks whether to close without the line working on meanwhile.
    void Hold(bool held) { held_ = held; }

    // No new chip starts; with StopNow the chips in progress end at their next block.
    void Stop();
    void StopNow();
    bool StoppingNow() const { return stoppingNow_; }
    // Sleeps up to length, woken at once by StopNow: true when it has been asked for.
    bool StopNowWithin(std::chrono::milliseconds length);
    // How long ago StopNow was asked for; nothing before.
    std::optional<std::chrono::steady_clock::duration> SinceStopNow() const;
    // No station should start or wait for another chip.
    bool Finished() const;

    ProductionTotals Totals() const;

private:
    bool FinishedLocked() const;
    // Tells the observer the totals as they stand now; the tellings never overtake each other.
    void ReportTotals();

    const std::optional<std::uint64_t> count_;
    ProductionObserver& observer_;
    mutable std::mutex mutex_;
    std::mutex reporting_;
    ProductionTotals totals_;
    bool recordsFailed_ = false;
    bool recordsAway_ = false;
    QString awayReason_;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> held_ = false;
    std::atomic<bool> stoppingNow_ = false;
    std::atomic<std::chrono::steady_clock::rep> stopNowAt_ = 0;
    std::mutex stopNowMutex_;
    std::condition_variable stopNowAsked_;
};

} // namespace vetlis
