/*
 * Carries what a production run reports from the reporting threads over to the board's own thread
 * and keeps it there as the state the widgets read. The observer methods only add to a shared
 * buffer under a mutex; one scheduled take swaps that buffer out, applies it and emits the
 * signals. Within a take the events go first, then the station states, the totals and last the end
 * of the run. Only the buffer and its flag are locked, so the methods that change the board
 * directly belong on its own thread.
 */
#include "ProductionBoard.h"

#include "DatabaseTrouble.h"

#include "production/NumberList.h"

#include <QMetaObject>
#include <QTimer>

#include <utility>

namespace vetlis {

QString NoticeText(const ProductionNotice& notice)
{
    switch (notice.What) {
    case ProductionNotice::Kind::RecordsFailed:
        return QStringLiteral("Не могу сохранить учёт микросхем: %1. Новые микросхемы не начинаются.")
            .arg(notice.Detail);
    case ProductionNotice::Kind::RecordsAway:
        return QStringLiteral("Жду базу данных: %1. Новые микросхемы не начинаются, пока её нет.")
            .arg(DatabaseTrouble(notice.Detail));
    case ProductionNotice::Kind::RecordsBack:
        return QStringLiteral("База данных снова на связи.");
    case ProductionNotice::Kind::UnresolvedReservations:
        return QStringLiteral("Прошлый запуск оборвался: у номеров %1 итог неизвестен.")
            .arg(NumberList(notice.Numbers));
    }
    // Reached only by a kind outside the cases above, which then shows its raw detail.
    return notice.Detail;
}

ProductionBoard::ProductionBoard(QObject* parent) : QObject(parent)
{
    // Never restarted, not even for a new run, so all the times handed to rate_ lie on one scale.
    clock_.start();
}

// The station's thread leaves its report and goes on at once; the board
// changes only on its own thread, between two events, where one queued call
// at a time takes what has come.
template <typename Change>
void ProductionBoard::Report(Change change)
{
    // The flag is raised under the same lock as the change. If three stations report before the
    // next take, only the first of them queues a call; the other two just add to the buffer.
    bool wake = false;
    {
        const std::lock_guard lock(reportsMutex_);
        change(reports_);
        wake = !takeScheduled_;
        takeScheduled_ = true;
    }
    if (wake)
        QMetaObject::invokeMethod(this, [this] { TakeReportsInTime(); }, Qt::QueuedConnection);
}

// The first report after a quiet while shows at once; later ones wait for the
// rest of the interval, gathering what comes meanwhile.
void ProductionBoard::TakeReportsInTime()
{
    // With the interval of 100 ms, a call 30 ms after the last take waits 70 ms, and one after 250
    // ms gets -150 and takes at once. Before the first take the timer is invalid, which counts as
    // no wait.
    const qint64 wait = sinceTaken_.isValid() ? TakeIntervalMs - sinceTaken_.elapsed() : 0;
    if (wait > 0)
        QTimer::singleShot(static_cast<int>(wait), this, [this] { TakeReports(); });
    else
        TakeReports();
}

void ProductionBoard::TakeReports()
{
    // The buffer is moved out under the lock and applied after it is released, so slots that run
    // on the signals below do not hold up a reporting station.
    Reports taken;
    {
        const std::lock_guard lock(reportsMutex_);
        taken = std::exchange(reports_, Reports{});
        // Cleared together with the swap: a report that comes later finds the flag down and
        // schedules its own take. Cleared after the lock, it could leave such a report lying with
        // nobody called for it.
        takeScheduled_ = false;
    }
    sinceTaken_.start();
    // Events come before states whichever was reported first, so a station's added event has named
    // its tile before a state from the same take is shown on it.
    for (const std::function<void()>& event : taken.Events)
        event();
    for (const auto& [station, states] : taken.States)
        for (const StationState& state : states)
            ApplyState(station, state);
    if (taken.Totals) {
        totals_ = *taken.Totals;
        shift_.RunTotals({totals_.Passed, totals_.Failed, totals_.Interrupted});
        emit TotalsUpdated();
        emit ShiftUpdated();
    }
    // Last, so that whoever acts on the end of the run finds its final results and totals already
    // in place.
    if (taken.Ended)
        emit RunOver();
}

void ProductionBoard::RunStarting(QHash<QString, QString> labels, RunFacts facts)
{
    // Reports of an earlier run not yet taken are dropped.
    {
        // The flag is left alone: a take already queued still comes and takes whatever the buffer
        // holds by then.
        const std::lock_guard lock(reportsMutex_);
        reports_ = {};
    }
    labels_ = std::move(labels);
    stations_.clear();
    totals_ = {};
    shift_.RunStarting();
    // Shows the next number before the line's first totals arrive. It has to follow the reset
    // above, which would wipe it.
    totals_.NextSerial = facts.NextSerial;
    facts_ = std::move(facts);
    notices_.clear();
    emit StationsChanged();
    emit TotalsUpdated();
    emit NoticesUpdated();
}

void ProductionBoard::ResumeShift(ShiftTally shift)
{
    shift_ = std::move(shift);
    emit ShiftUpdated();
    emit TotalsUpdated();
    emit RejectsUpdated();
}

void ProductionBoard::NewShift(const QDateTime& began)
{
    // A fresh tally knows no stations, so those on the board are entered again.
    shift_ = ShiftTally(began);
    for (const StationTile& tile : stations_)
        shift_.AddStation(tile.Port);
    emit ShiftUpdated();
    emit TotalsUpdated();
    emit RejectsUpdated();
}

void ProductionBoard::Tell(const QString& notice)
{
    notices_.append(notice);
    emit NoticesUpdated();
}

void ProductionBoard::SetLine(LineState line)
{
    if (line_ == line)
        return;
    line_ = line;
    // A line stopping still finishes its chips.
    rate_.SetRunning(line_ == LineState::Running || line_ == LineState::Stopping, clock_.elapsed());
    emit LineChanged();
}

std::optional<int> ProductionBoard::ChipsPerHour() const
{
    return rate_.PerHour(clock_.elapsed());
}

void ProductionBoard::Acknowledge(int station)
{
    if (station < 0 || station >= static_cast<int>(stations_.size()))
        return;
    stations_[static_cast<std::size_t>(station)].Alarm = false;
    emit StationUpdated(station);
}

// Tiles grow on demand: asking for station 3 when two exist makes tiles 2 and 3, with 2 blank
// until its own reports come. The reference holds only until the vector grows again.
StationTile& ProductionBoard::Tile(int station)
{
    const auto index = static_cast<std::size_t>(station);
    if (index >= stations_.size()) {
        stations_.resize(index + 1);
        emit StationsChanged();
    }
    return stations_[index];
}

void ProductionBoard::StationAdded(int station, const QString& port)
{
    Report([this, station, port](Reports& reports) {
        reports.Events.push_back([this, station, port] {
            StationTile& tile = Tile(station);
            tile.SystemName = port;
            // A port without a label goes by its system name.
            tile.Port = labels_.value(port, port);
            shift_.AddStation(tile.Port);
            emit StationUpdated(station);
            emit ShiftUpdated();
        });
    });
}

void ProductionBoard::ProgrammerIdentified(int station, const QString& programmerSerial)
{
    Report([this, station, programmerSerial](Reports& reports) {
        reports.Events.push_back([this, station, programmerSerial] {
            Tile(station).Programmer = programmerSerial;
            emit StationUpdated(station);
        });
    });
}

void ProductionBoard::StationChanged(int station, const StationState& state)
{
    Report([station, state](Reports& reports) {
        // Only the newest entry is compared. Phases A, A, B, A leave three states, A, B, A, with
        // the first one holding the second report's values.
        std::vector<StationState>& states = reports.States[station];
        if (!states.empty() && states.back().Now == state.Now)
            states.back() = state;
        else
            states.push_back(state);
    });
}

void ProductionBoard::ApplyState(int station, const StationState& state)
{
    StationTile& tile = Tile(station);
    // Compared with the old state before it is overwritten, so the alarm is raised once, on
    // entering the pause, and not again by repeated reports of it. The tile's Alarm outlasts the
    // pause until Acknowledge clears it.
    const bool raised = state.Paused == StationPause::AfterFailures && tile.State.Paused != StationPause::AfterFailures;
    tile.State = state;
    tile.Alarm = tile.Alarm || raised;
    emit StationUpdated(station);
    if (raised)
        emit AlarmRaised(station);
}

void ProductionBoard::ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result)
{
    Report([this, station, serial, result](Reports& reports) {
        reports.Events.push_back([this, station, serial, result] { ApplyChipFinished(station, serial, result); });
    });
}

// A result counts in one of three ways: passed, stopped or failed. A stopped chip adds to the
// tile's Interrupted alone and leaves the shift and its rejects untouched.
void ProductionBoard::ApplyChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result)
{
    StationTile& tile = Tile(station);
    if (result.Passed()) {
        rate_.Passed(clock_.elapsed());
        shift_.Passed(tile.Port, QDateTime::currentDateTime());
        if (serial)
            lastWritten_ = serial;
    } else if (result.What != ChipResult::Kind::Stopped) {
        shift_.Rejected({QDateTime::currentDateTime(), tile.Port, serial, FailureReason(result)});
        emit RejectsUpdated();
    }
    ++(result.Passed()                            ? tile.Passed
       : result.What == ChipResult::Kind::Stopped ? tile.Interrupted
                                                  : tile.Failed);
    emit StationUpdated(station);
    // A reject is kept with the shift as a chip passed is.
    if (result.What != ChipResult::Kind::Stopped)
        emit ShiftUpdated();
}

void ProductionBoard::TotalsChanged(const ProductionTotals& totals)
{
    // The newest totals replace those still waiting, so each report must carry the full figures
    // and not a difference.
    Report([totals](Reports& reports) { reports.Totals = totals; });
}

void ProductionBoard::RunEnded()
{
    // A flag and not an event, because events are applied before the states and totals of the same
    // take.
    Report([](Reports& reports) { reports.Ended = true; });
}

void ProductionBoard::Notice(const ProductionNotice& notice)
{
    Report([this, notice](Reports& reports) {
        reports.Events.push_back([this, notice] {
            notices_.append(NoticeText(notice));
            emit NoticesUpdated();
        });
    });
}

} // namespace vetlis
