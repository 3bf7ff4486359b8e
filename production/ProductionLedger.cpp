#include "ProductionLedger.h"

#include <cstdio>

namespace vetlis {

void ProductionLedger::SayLocked(const QString& message)
{
    if (setup_.PlainLines) {
        std::fprintf(stdout, "%s\n", message.toUtf8().constData());
        std::fflush(stdout);
    } else {
        reports_.append(message);
    }
}

int ProductionLedger::AddStation(const QString& port)
{
    std::lock_guard lock(mutex_);
    stations_.push_back({port, {}, {}, 0, 0, false});
    return static_cast<int>(stations_.size()) - 1;
}

void ProductionLedger::SetProgrammer(int station, const QString& serial)
{
    std::lock_guard lock(mutex_);
    stations_[station].Programmer = serial;
}

bool ProductionLedger::FinishedLocked() const
{
    return stopping_ || recordsFailed_ || (setup_.Count && static_cast<std::uint64_t>(passed_) >= *setup_.Count);
}

bool ProductionLedger::Finished() const
{
    std::lock_guard lock(mutex_);
    return FinishedLocked();
}

ProductionLedger::Start ProductionLedger::StartChip(int station, std::optional<std::uint64_t>& serial)
{
    std::lock_guard lock(mutex_);
    if (FinishedLocked())
        return Start::Stop;
    // A chip in progress may still fail and give its place back.
    if (setup_.Count && static_cast<std::uint64_t>(passed_ + inProgress_) >= *setup_.Count)
        return Start::Wait;
    serial.reset();
    if (setup_.Counter) {
        QString error;
        serial = setup_.Counter->Reserve(error);
        if (!serial) {
            recordsFailed_ = true;
            SayLocked(QStringLiteral("%1: no chip started: %2").arg(stations_[station].Port, error));
            return Start::Stop;
        }
    }
    ++inProgress_;
    return Start::Go;
}

void ProductionLedger::FinishChip(int station, std::optional<std::uint64_t> serial, const QString& result,
                                  double seconds)
{
    std::lock_guard lock(mutex_);
    Station& s = stations_[station];
    --inProgress_;
    const bool ok = result == QLatin1String("ok");
    ++(ok ? passed_ : s.Failed);
    s.Passed += ok ? 1 : 0;
    if (!ok)
        SayLocked(QStringLiteral("%1: chip%2 failed: %3")
                      .arg(s.Port, serial ? QStringLiteral(" %1").arg(*serial) : QString(), result));
    if (!setup_.Log)
        return;
    ChipLogLine line{s.Port, s.Programmer, setup_.Family, setup_.Size, setup_.ImageCrc, serial, result, seconds};
    if (!setup_.Log->Append(line)) {
        recordsFailed_ = true;
        SayLocked(QStringLiteral("the log file cannot be written; no further chip starts"));
    }
}

void ProductionLedger::StationLost(int station, const QString& reason)
{
    std::lock_guard lock(mutex_);
    stations_[station].Lost = true;
    stations_[station].Status = QStringLiteral("lost: ") + reason;
    SayLocked(stations_[station].Port + QStringLiteral(": lost: ") + reason);
}

void ProductionLedger::SetStatus(int station, const QString& status)
{
    std::lock_guard lock(mutex_);
    Station& s = stations_[station];
    if (s.Status == status)
        return;
    // Without a terminal a line per phase, not per percent.
    const bool newPhase = s.Status.section(QLatin1Char(' '), 0, 0) != status.section(QLatin1Char(' '), 0, 0);
    s.Status = status;
    if (setup_.PlainLines && newPhase) {
        std::fprintf(stdout, "%s: %s\n", s.Port.toUtf8().constData(), status.toUtf8().constData());
        std::fflush(stdout);
    }
}

void ProductionLedger::Report(const QString& message)
{
    std::lock_guard lock(mutex_);
    SayLocked(message);
}

QStringList ProductionLedger::TakeReports()
{
    std::lock_guard lock(mutex_);
    QStringList taken;
    taken.swap(reports_);
    return taken;
}

std::vector<ProductionLedger::Station> ProductionLedger::Stations() const
{
    std::lock_guard lock(mutex_);
    return stations_;
}

bool ProductionLedger::RecordsFailed() const
{
    std::lock_guard lock(mutex_);
    return recordsFailed_;
}

} // namespace vetlis
