#include "StatusBoard.h"

#include "Print.h"
#include "production/NumberList.h"

#include <QStringList>

#include <cstdio>

namespace vetlis {

namespace {

QString StatusText(const StationState& state)
{
    using Phase = StationState::Phase;
    const QString takeOut = QStringLiteral("take the chip out");
    switch (state.Now) {
    case Phase::Identifying: return QStringLiteral("identifying");
    case Phase::WaitingForChip: return QStringLiteral("waiting for chip");
    case Phase::WaitingForRecords: return QStringLiteral("waiting for the database: ") + state.Reason;
    case Phase::AlreadyWritten:
        return QStringLiteral("уже записана: № %1").arg(static_cast<qulonglong>(state.Serial.value_or(0)));
    case Phase::Writing: return QStringLiteral("writing %1 %").arg(state.Percent);
    case Phase::Verifying: return QStringLiteral("verifying %1 %").arg(state.Percent);
    case Phase::TakeOut:
        return state.LastResult.Passed() ? takeOut
                                         : QStringLiteral("failed: %1; %2").arg(ChipResultText(state.LastResult), takeOut);
    case Phase::Lost: return QStringLiteral("lost: ") + state.Reason;
    case Phase::OtherProgrammer: return state.Reason;
    case Phase::Paused: return QStringLiteral("paused");
    case Phase::Done: break;
    }
    return QStringLiteral("done");
}

} // namespace

// The caller must hold mutex_. Rows appear on first use: if station 2 reports first, three rows
// exist and 0 and 1 stay blank until they report. Growing may move the rows, so the reference must
// not be kept past the lock.
StatusBoard::Row& StatusBoard::RowLocked(int station)
{
    if (rows_.size() <= static_cast<std::size_t>(station))
        rows_.resize(static_cast<std::size_t>(station) + 1);
    return rows_[static_cast<std::size_t>(station)];
}

void StatusBoard::StationAdded(int station, const QString& port)
{
    std::lock_guard lock(mutex_);
    RowLocked(station).Port = port;
}

void StatusBoard::ProgrammerIdentified(int station, const QString& programmerSerial)
{
    std::lock_guard lock(mutex_);
    RowLocked(station).Programmer = programmerSerial;
}

void StatusBoard::StationChanged(int station, const StationState& state)
{
    std::lock_guard lock(mutex_);
    Row& row = RowLocked(station);
    const QString status = StatusText(state);
    // Without a terminal a line per phase, not per percent; a wait for the
    // database again when its reason changes.
    using Phase = StationState::Phase;
    const bool newPhase = row.Phase != state.Now
        || (state.Now != Phase::Writing && state.Now != Phase::Verifying && row.Status != status);
    row.Phase = state.Now;
    row.Status = status;
    row.Lost = state.Now == StationState::Phase::Lost;
    // On a terminal the status line shows it; a lost programmer, or another
    // one at its port, is also told above.
    if (newPhase && (!terminal_ || row.Lost || state.Now == Phase::OtherProgrammer))
        lines_.append(QStringLiteral("%1: %2").arg(row.Port, status));
}

void StatusBoard::ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result)
{
    std::lock_guard lock(mutex_);
    Row& row = RowLocked(station);
    // Passed chips are only counted; a failed one also gets a line, on a terminal or not, because
    // the table soon moves on to the next chip.
    ++(result.Passed() ? row.Passed : row.Failed);
    if (!result.Passed())
        lines_.append(QStringLiteral("%1: chip%2 failed: %3")
                          .arg(row.Port,
                               serial ? QStringLiteral(" %1").arg(static_cast<qulonglong>(*serial)) : QString(),
                               ChipResultText(result)));
}

// Nothing to store: Summary derives its totals from the rows.
void StatusBoard::TotalsChanged(const ProductionTotals&) {}

void StatusBoard::Notice(const ProductionNotice& notice)
{
    std::lock_guard lock(mutex_);
    // Conditions that need attention go to the error queue and so to stderr; the return of the
    // records is ordinary news and joins the lines for stdout.
    switch (notice.What) {
    case ProductionNotice::Kind::RecordsFailed:
        errors_.append(QStringLiteral("%1; no further chip starts").arg(notice.Detail));
        break;
    case ProductionNotice::Kind::RecordsAway:
        errors_.append(QStringLiteral("the records cannot be reached (%1); no chip starts until they are back")
                           .arg(notice.Detail));
        break;
    case ProductionNotice::Kind::RecordsBack: lines_.append(QStringLiteral("the records are back")); break;
    case ProductionNotice::Kind::UnresolvedReservations:
        errors_.append(QStringLiteral("%1 %2 reserved by a run that ended without a result: check those boards")
                           .arg(NumberList(notice.Numbers),
                                notice.Numbers.size() == 1 ? QStringLiteral("was") : QStringLiteral("were")));
        break;
    }
}

void StatusBoard::Report(const QString& line)
{
    std::lock_guard lock(mutex_);
    lines_.append(line);
}

void StatusBoard::Draw()
{
    QStringList lines;
    QStringList errors;
    std::vector<Row> rows;
    {
        std::lock_guard lock(mutex_);
        lines.swap(lines_);
        errors.swap(errors_);
        rows = rows_;
    }
    for (const QString& error : errors)
        PrintLine(platform::Stream::Error, QStringLiteral("vetlis-cli: ") + error);
    QString text;
    if (terminal_ && linesDrawn_ > 0)
        text += QStringLiteral("\033[%1A").arg(linesDrawn_);
    for (const QString& line : lines)
        text += (terminal_ ? QStringLiteral("\r\033[K") : QString()) + line + QLatin1Char('\n');
    if (terminal_) {
        for (const Row& row : rows)
            text += QStringLiteral("\r\033[K%1  passed %2  failed %3  %4\n")
                        .arg(row.Port)
                        .arg(row.Passed, 4)
                        .arg(row.Failed, 3)
                        .arg(row.Status);
        linesDrawn_ = static_cast<int>(rows.size());
    }
    Print(platform::Stream::Output, text);
}

QString StatusBoard::Summary(double seconds) const
{
    std::lock_guard lock(mutex_);
    QString text;
    int passed = 0;
    int failed = 0;
    for (const Row& row : rows_) {
        text += QStringLiteral("%1 (programmer %2): %3 passed, %4 failed%5\n")
                    .arg(row.Port, row.Programmer.isEmpty() ? QStringLiteral("?") : row.Programmer)
                    .arg(row.Passed)
                    .arg(row.Failed)
                    .arg(row.Lost ? QStringLiteral(", lost") : QString());
        passed += row.Passed;
        failed += row.Failed;
    }
    // Only passed chips count towards the rate: 50 in 600 s give 300 per hour. A run of no length
    // reports 0 and avoids the division.
    const double perHour = seconds > 0 ? passed * 3600.0 / seconds : 0;
    text += QStringLiteral("total: %1 passed, %2 failed in %3 s, %4 chips per hour\n")
                .arg(passed)
                .arg(failed)
                .arg(seconds, 0, 'f', 1)
                .arg(perHour, 0, 'f', 0);
    return text;
}

} // namespace vetlis
