#pragma once

#include "production/ProductionObserver.h"

#include <QString>
#include <QStringList>

#include <mutex>
#include <optional>
#include <vector>

namespace vetlis {

// The production run on the command line. The stations tell it what happens
// from their threads; the command's own thread prints it with Draw: on a
// terminal one status line per programmer, redrawn in place, with reported
// lines above them; otherwise a line per change of phase. Errors go to stderr.
class StatusBoard : public ProductionObserver {
public:
    explicit StatusBoard(bool terminal) : terminal_(terminal) {}

    void StationAdded(int station, const QString& port) override;
    void ProgrammerIdentified(int station, const QString& programmerSerial) override;
    void StationChanged(int station, const StationState& state) override;
    void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) override;
    void TotalsChanged(const ProductionTotals& totals) override;
    void Notice(const ProductionNotice& notice) override;

    // A line of the command's own, printed with the next Draw.
    void Report(const QString& line);
    void Draw();

    // Chips passed and failed per programmer and chips per hour, after the run.
    QString Summary(double seconds) const;

private:
    struct Row {
        QString Port;
        QString Programmer;
        QString Status;
        std::optional<StationState::Phase> Phase;
        int Passed = 0;
        int Failed = 0;
        bool Lost = false;
    };

    Row& RowLocked(int station);

    const bool terminal_;
    mutable std::mutex mutex_;
    std::vector<Row> rows_;
    QStringList lines_;
    QStringList errors_;
    int linesDrawn_ = 0;
};

} // namespace vetlis
