#pragma once

#include "ChipRate.h"
#include "RejectList.h"
#include "ShiftTally.h"
#include "StationTile.h"

#include "production/ProductionObserver.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

namespace vetlis {

// A notice of the run in the person's words.
QString NoticeText(const ProductionNotice& notice);

// What a run works with, for the person to check against the job's papers.
struct RunFacts {
    QString ImageName;
    std::uint32_t ImageCrc = 0;                  // CRC-32 of what goes into every chip
    std::optional<std::uint64_t> NextSerial;     // where the numbering goes on
};

// Whether the line runs; the window's buttons and its closing follow it.
// Opening: its image, counter and log or database are being opened.
enum class LineState { Idle, Opening, Running, Stopping };

// What the production window shows, kept apart from its widgets: the line
// reports to it from the stations' threads, it takes the reports over to its own
// thread and tells the widgets what changed. No report ever waits for the window,
// and the window never falls behind the line: a station's states within one
// phase are folded into the newest (a write's percentages), its changes of
// phase are kept (each chip's outcome is shown, however short), the totals are
// folded likewise, and all of it is taken over at most TakeIntervalMs apart, a
// pace a person can read; events (a chip's result, a notice, the run's end)
// are each taken, in the order they came. So however
// fast the line reports, the window's queue holds one call at a time, and a
// click on Stop is never behind a backlog of paint.
class ProductionBoard : public QObject, public ProductionObserver {
    Q_OBJECT
public:
    static constexpr int TakeIntervalMs = 100;

    explicit ProductionBoard(QObject* parent = nullptr);

    // A new run: the tiles and the notices go, the clock starts. labels: the
    // names the person knows the ports by, keyed by the system's names.
    void RunStarting(QHash<QString, QString> labels, RunFacts facts = {});
    // The last run's; nothing before the first.
    const std::optional<RunFacts>& Facts() const { return facts_; }
    // The number of the chip that passed last, in this run or one before.
    std::optional<std::uint64_t> LastWritten() const { return lastWritten_; }
    // The shift's rejects, oldest first, from before the window was opened too.
    const std::vector<RejectEntry>& Rejects() const { return shift_.Rejects(); }

    const std::vector<StationTile>& Stations() const { return stations_; }
    TileView View(int station) const { return ViewOf(stations_.at(static_cast<std::size_t>(station))); }
    // The run's: what it made, what is in progress, the next number.
    const ProductionTotals& Totals() const { return totals_; }
    // The shift's: every run since the shift began, before a restart too.
    const ShiftTally& Shift() const { return shift_; }
    // The shift kept from before the window was opened.
    void ResumeShift(ShiftTally shift);
    // The shift's totals, its plot and its rejects start again from nothing.
    void NewShift(const QDateTime& began);
    // Something about the window itself the person must know, beside the run's notices.
    void Tell(const QString& notice);
    std::optional<int> ChipsPerHour() const;
    const QStringList& Notices() const { return notices_; }
    // A chip is between its start and its result somewhere on the line.
    bool ChipsInProgress() const { return totals_.InProgress > 0; }

    LineState Line() const { return line_; }
    void SetLine(LineState line);
    // Someone saw the station's alarm: its tile no longer calls for attention.
    void Acknowledge(int station);

    void StationAdded(int station, const QString& port) override;
    void ProgrammerIdentified(int station, const QString& programmerSerial) override;
    void StationChanged(int station, const StationState& state) override;
    void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) override;
    void TotalsChanged(const ProductionTotals& totals) override;
    void Notice(const ProductionNotice& notice) override;
    void RunEnded() override;

signals:
    void StationsChanged();          // a tile came or the run started anew
    void StationUpdated(int station);
    void AlarmRaised(int station);
    void RejectsUpdated();   // a station paused itself after its rejects in a row
    void TotalsUpdated();
    void ShiftUpdated();   // its totals, its chips per programmer, or a new shift
    void NoticesUpdated();
    void LineChanged();
    void RunOver();                  // every station of the run has ended

private:
    // What the stations reported since the board last took their reports.
    struct Reports {
        std::vector<std::function<void()>> Events;   // in the order they came
        std::map<int, std::vector<StationState>> States;   // by station: its phases, each one's newest
        std::optional<ProductionTotals> Totals;
        bool Ended = false;
    };
    template <typename Change>
    void Report(Change change);
    void TakeReportsInTime();
    void TakeReports();
    void ApplyState(int station, const StationState& state);
    void ApplyChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result);
    StationTile& Tile(int station);

    std::mutex reportsMutex_;
    Reports reports_;              // under reportsMutex_
    bool takeScheduled_ = false;   // under reportsMutex_
    QElapsedTimer sinceTaken_;

    QHash<QString, QString> labels_;
    std::vector<StationTile> stations_;
    ProductionTotals totals_;
    ShiftTally shift_{QDateTime::currentDateTime()};
    QStringList notices_;
    std::optional<RunFacts> facts_;
    std::optional<std::uint64_t> lastWritten_;
    QElapsedTimer clock_;   // since the board was made, for the rate
    ChipRate rate_;
    LineState line_ = LineState::Idle;
};

} // namespace vetlis
