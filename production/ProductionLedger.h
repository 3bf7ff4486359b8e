#pragma once

#include "ProductionLog.h"
#include "SerialCounter.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace vetlis {

// What the programmers of one production run share, behind one mutex: the
// serial numbers, the log, the count of chips still to do, the tallies and the
// status lines. Every member may be called from any thread.
class ProductionLedger {
public:
    struct Setup {
        std::optional<std::uint64_t> Count;   // chips to pass; none: until stopped
        SerialCounter* Counter = nullptr;     // none: no serial numbers
        ProductionLog* Log = nullptr;         // none: no log file
        QString Family;
        QString Size;
        std::uint32_t ImageCrc = 0;
        bool PlainLines = true;               // print status changes as lines (no terminal)
    };

    struct Station {
        QString Port;
        QString Programmer;
        QString Status;
        int Passed = 0;
        int Failed = 0;
        bool Lost = false;
    };

    enum class Start { Go, Wait, Stop };

    explicit ProductionLedger(const Setup& setup) : setup_(setup) {}

    int AddStation(const QString& port);
    void SetProgrammer(int station, const QString& serial);

    // May this station start a chip now? On Go the chip holds a place in the
    // count and, with serial numbers, its number is reserved (stored) already.
    Start StartChip(int station, std::optional<std::uint64_t>& serial);
    // Logs the chip and counts it; a failed chip is reported and gives its place
    // in the count back.
    void FinishChip(int station, std::optional<std::uint64_t> serial, const QString& result, double seconds);
    void StationLost(int station, const QString& reason);

    void SetStatus(int station, const QString& status);
    // A line for the person, printed above the status lines.
    void Report(const QString& message);
    // Lines reported since the last call, for the status board to print.
    QStringList TakeReports();

    // Ctrl-C: no new chip starts; a second one: chips in progress end at once.
    void RequestStop() { stopping_ = true; }
    void RequestAbort() { aborting_ = stopping_ = true; }
    bool Aborting() const { return aborting_; }
    // No station should start or wait for another chip.
    bool Finished() const;

    std::vector<Station> Stations() const;
    // The run could not keep its records (counter or log file): exit 4.
    bool RecordsFailed() const;

private:
    bool FinishedLocked() const;
    void SayLocked(const QString& message);

    const Setup setup_;
    mutable std::mutex mutex_;
    std::vector<Station> stations_;
    QStringList reports_;
    int passed_ = 0;
    int inProgress_ = 0;
    bool recordsFailed_ = false;
    std::atomic<bool> stopping_ = false;
    std::atomic<bool> aborting_ = false;
};

} // namespace vetlis
