#include "ProductionRun.h"

#include "ProductionLedger.h"
#include "ProgrammerStation.h"

#include "image/Crc32.h"
#include "link/PortClaim.h"

#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

namespace vetlis {

struct ProductionRun::State {
    // The ledger is built from setup.Count, not from the moved parameter, so setup must stay
    // declared before ledger.
    State(ProductionSetup s, ProductionRecords* r, ProductionObserver& o)
        : setup(std::move(s)), records(r), observer(o), ledger(setup.Count, o)
    {
    }

    ProductionSetup setup;
    ProductionRecords* records;
    ProductionObserver& observer;
    ProductionLedger ledger;
    std::vector<StationJob> jobs;
    std::vector<std::unique_ptr<QThread>> threads;
    std::unique_ptr<std::atomic<bool>[]> lost;
    // Made with the run, so a station can be paused before it starts.
    std::unique_ptr<std::atomic<bool>[]> paused;
    std::unique_ptr<std::atomic<bool>[]> accepted;
    std::atomic<std::size_t> ended = 0;
    // One station settles at a time, so that a notice is about one programmer.
    std::mutex settling;
};

namespace {

// Numbers an earlier run of this station and programmer reserved and never
// recorded are told and closed as unknown before the programmer starts a chip,
// once no other run is live under the same station and programmer.
void SettleOpenReservations(ProductionRecords& records, const StationIdentity& station, const ChipRecord& product,
                            ProductionLedger& ledger, ProductionObserver& observer)
{
    QString claimed;
    if (records.ClaimStation(station, claimed) == ProductionRecords::Status::Failed) {
        ledger.RecordsFailed(claimed);
        return;
    }
    const std::vector<OpenReservation> open = records.OpenReservations(station);
    if (open.empty())
        return;
    ProductionNotice notice{ProductionNotice::Kind::UnresolvedReservations, {}, {}};
    for (const OpenReservation& reservation : open)
        notice.Numbers.push_back(reservation.Serial);
    observer.Notice(notice);
    for (const OpenReservation& reservation : open) {
        ChipRecord chip = product;
        chip.Station = reservation.Station;
        chip.Serial = reservation.Serial;
        chip.Result = {ChipResult::Kind::Unknown, 0};
        QString error;
        if (records.RecordOutcome(chip, error) != ProductionRecords::Status::Done) {
            ledger.RecordsFailed(QStringLiteral("serial number %1 cannot be recorded as unknown: %2")
                                     .arg(static_cast<qulonglong>(reservation.Serial))
                                     .arg(error));
            return;
        }
    }
}

} // namespace

ProductionRun::ProductionRun(ProductionSetup setup, ProductionRecords* records, ProductionObserver& observer)
    : state_(std::make_unique<State>(std::move(setup), records, observer))
{
    state_->paused = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(state_->setup.Ports.size()));
    state_->accepted = std::make_unique<std::atomic<bool>[]>(static_cast<std::size_t>(state_->setup.Ports.size()));
}

ProductionRun::~ProductionRun()
{
    StopNow();
    Wait();
}

void ProductionRun::Start()
{
    State& s = *state_;
    const MemoryImage& image = *s.setup.Image;
    ChipRecord product;
    product.Station.Host = s.setup.Station.isEmpty() ? QSysInfo::machineHostName() : s.setup.Station;
    product.Family = s.setup.Family;
    product.Size = s.setup.Size;
    product.ImageCrc = Crc32(image.Image.data(), std::min({image.ImageEnd, s.setup.Chip.ChipSize, ImageCapacity}));

    const auto ports = static_cast<std::size_t>(s.setup.Ports.size());
    s.setup.Claims.resize(ports);
    for (std::size_t i = 0; i < ports; ++i)
        if (!s.setup.Claims[i] && (i >= s.setup.Emulated.size() || !s.setup.Emulated[i]))
            s.setup.Claims[i] = std::make_shared<const PortClaim>(s.setup.Ports[static_cast<qsizetype>(i)]);
    s.lost = std::make_unique<std::atomic<bool>[]>(ports);
    for (int i = 0; i < s.setup.Ports.size(); ++i) {
        s.observer.StationAdded(i, s.setup.Ports[i]);
        s.jobs.push_back({i, s.setup.Ports[i], s.setup.Chip, &image, s.setup.Fields, product, &s.ledger, s.records,
                          &s.observer, static_cast<std::size_t>(i) < s.setup.Emulated.size() ? s.setup.Emulated[static_cast<std::size_t>(i)] : nullptr,
                          s.setup.Timings, {}, &s.paused[static_cast<std::size_t>(i)], s.setup.PauseAfterRejects,
                          &s.accepted[static_cast<std::size_t>(i)], s.setup.Claims[static_cast<std::size_t>(i)]});
        s.jobs.back().Settle = [&s, product](const StationIdentity& station) {
            if (!s.records)
                return;
            const std::lock_guard lock(s.settling);
            try {
                SettleOpenReservations(*s.records, station, product, s.ledger, s.observer);
            } catch (const std::exception& error) {
                s.ledger.RecordsFailed(QStringLiteral("the earlier run's numbers cannot be settled: %1")
                                           .arg(QString::fromLocal8Bit(error.what())));
            } catch (...) {
                s.ledger.RecordsFailed(QStringLiteral("the earlier run's numbers cannot be settled"));
            }
        };
    }
    for (const StationJob& job : s.jobs) {
        s.threads.emplace_back(QThread::create([&s, &job] {
            s.lost[static_cast<std::size_t>(job.Station)] = RunStation(job);
            if (++s.ended == s.jobs.size())
                s.observer.RunEnded();
        }));
        s.threads.back()->start();
    }
}

void ProductionRun::Stop()
{
    state_->ledger.Stop();
    if (state_->records)
        state_->records->StopWaiting();
}

void ProductionRun::StopNow()
{
    state_->ledger.StopNow();
    if (state_->records)
        state_->records->StopWaiting();
}

void ProductionRun::Hold(bool held)
{
    state_->ledger.Hold(held);
}

void ProductionRun::PauseStation(int station, bool paused)
{
    // A number out of range is ignored. Clearing the flag also resumes a station that paused
    // itself, since both set the same one.
    if (station >= 0 && station < state_->setup.Ports.size())
        state_->paused[static_cast<std::size_t>(station)] = paused;
}

void ProductionRun::AcceptProgrammer(int station)
{
    if (station >= 0 && station < state_->setup.Ports.size())
        state_->accepted[static_cast<std::size_t>(station)] = true;
}

bool ProductionRun::Finished() const
{
    // Also true before Start, when there are no threads to ask.
    return std::all_of(state_->threads.begin(), state_->threads.end(),
                       [](const auto& thread) { return thread->isFinished(); });
}

ProductionSummary ProductionRun::Wait()
{
    State& s = *state_;
    for (const auto& thread : s.threads)
        thread->wait();
    ProductionSummary summary;
    summary.Totals = s.ledger.Totals();
    summary.RecordsFailed = s.ledger.AnyRecordsFailed();
    // Goes by the threads, because lost is null until Start; each slot's writer has ended by now.
    for (std::size_t i = 0; i < s.threads.size(); ++i)
        summary.AnyLost = summary.AnyLost || s.lost[i];
    return summary;
}

} // namespace vetlis
