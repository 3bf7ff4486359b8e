#include "production/FileRecords.h"
#include "production/ProductionRun.h"

#include "emulator/Emulator.h"

#include "FastClock.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

using namespace vetlis;

namespace {

// Everything the run tells, kept in the order it came, from whichever thread.
class RecordingObserver : public ProductionObserver {
public:
    struct Chip {
        int Station;
        std::optional<std::uint64_t> Serial;
        ChipResult Result;
    };

    void StationAdded(int station, const QString& port) override
    {
        std::lock_guard lock(mutex_);
        ports_.resize(std::max<std::size_t>(ports_.size(), station + 1));
        ports_[station] = port;
    }
    void ProgrammerIdentified(int, const QString& programmer) override
    {
        std::lock_guard lock(mutex_);
        programmers_.insert(programmer);
    }
    void StationChanged(int station, const StationState& state) override
    {
        std::lock_guard lock(mutex_);
        phases_.insert(state.Now);
        pauses_.resize(std::max<std::size_t>(pauses_.size(), station + 1));
        pauses_[station] = state.Paused;
        nows_.resize(std::max<std::size_t>(nows_.size(), station + 1));
        nows_[station] = state.Now;
        if (state.Now == StationState::Phase::Lost)
            lostReasons_.insert(state.Reason);
    }
    void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) override
    {
        std::lock_guard lock(mutex_);
        chips_.push_back({station, serial, result});
    }
    void TotalsChanged(const ProductionTotals& totals) override
    {
        std::lock_guard lock(mutex_);
        totals_.push_back(totals);
    }
    void Notice(const ProductionNotice& notice) override
    {
        std::lock_guard lock(mutex_);
        notices_.push_back(notice);
    }

    std::vector<Chip> Chips()
    {
        std::lock_guard lock(mutex_);
        return chips_;
    }
    bool Told(ProductionNotice::Kind kind)
    {
        std::lock_guard lock(mutex_);
        return std::any_of(notices_.begin(), notices_.end(), [kind](const auto& notice) { return notice.What == kind; });
    }
    bool Saw(StationState::Phase phase)
    {
        std::lock_guard lock(mutex_);
        return phases_.count(phase) > 0;
    }

    // What the station last said it does.
    std::optional<StationState::Phase> Now(int station)
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(station) < nows_.size() ? std::optional(nows_[station]) : std::nullopt;
    }

    StationPause Pause(int station)
    {
        std::lock_guard lock(mutex_);
        return static_cast<std::size_t>(station) < pauses_.size() ? pauses_[station] : StationPause::No;
    }
    int Finished(int station, bool passed)
    {
        std::lock_guard lock(mutex_);
        return static_cast<int>(std::count_if(chips_.begin(), chips_.end(), [&](const Chip& chip) {
            return chip.Station == station && chip.Result.Passed() == passed;
        }));
    }

    std::vector<QString> ports_;
    std::vector<StationPause> pauses_;
    std::vector<StationState::Phase> nows_;
    std::set<QString> programmers_;
    std::set<StationState::Phase> phases_;
    std::set<QString> lostReasons_;
    std::vector<Chip> chips_;
    std::vector<ProductionTotals> totals_;
    std::vector<ProductionNotice> notices_;

private:
    std::mutex mutex_;
};

std::unique_ptr<emu::Emulator> ProgrammerOnTerminal(std::uint8_t index, bool takeOut = true)
{
    emu::Options options;
    options.Family = 1;
    options.Size = 256;
    options.PageSize = 8;
    options.Serial = {0x00, 0x1C, 0xA5, index};
    options.TakeOut = takeOut;
    options.EmptyFor = OnFastClock(std::chrono::milliseconds(200));
    return std::make_unique<emu::Emulator>(options);
}

// Shared records that are away, for the reason they are given, until they
// are brought back; then they hand out numbers from memory.
class RecordsAwayAtFirst : public ProductionRecords {
public:
    explicit RecordsAwayAtFirst(const QString& reason) : away_(reason) {}

    std::vector<OpenReservation> OpenReservations(const StationIdentity&) override { return {}; }
    Status MayStartChip(QString& error) override
    {
        std::lock_guard lock(mutex_);
        return Away(error) ? Status::Away : Status::Done;
    }
    Status Reserve(const StationIdentity&, std::uint64_t& serial, QString& error) override
    {
        std::lock_guard lock(mutex_);
        if (Away(error))
            return Status::Away;
        serial = next_++;
        return Status::Done;
    }
    Status RecordOutcome(const ChipRecord&, QString& error) override
    {
        std::lock_guard lock(mutex_);
        if (Away(error))
            ++recordedWhileAway_;
        return Status::Done;
    }
    bool PassedBefore(std::uint64_t) override { return false; }

    // None: back.
    void SetAway(const std::optional<QString>& reason)
    {
        std::lock_guard lock(mutex_);
        away_ = reason;
    }

    // Outcomes of chips that were started and ended while the records were away.
    int RecordedWhileAway()
    {
        std::lock_guard lock(mutex_);
        return recordedWhileAway_;
    }

private:
    bool Away(QString& error) const
    {
        if (!away_)
            return false;
        error = *away_;
        return true;
    }

    std::mutex mutex_;
    std::optional<QString> away_;
    std::uint64_t next_ = 1;
    int recordedWhileAway_ = 0;
};

// Takes the records away for the next reason, and at the last brings them
// back, the moment every station has been told the present one: each station
// hears each reason, and hears it before any hears the next, as long as the
// stations' asks of one round come closer together than the pause between
// two rounds.
class RecordsAwayInTurn : public RecordingObserver {
public:
    RecordsAwayInTurn(RecordsAwayAtFirst& records, int stations, QStringList reasons)
        : records_(records), stations_(stations), reasons_(std::move(reasons))
    {
    }

    void StationChanged(int station, const StationState& state) override
    {
        RecordingObserver::StationChanged(station, state);
        std::lock_guard lock(turnMutex_);
        if (state.Now != StationState::Phase::WaitingForRecords || turn_ >= reasons_.size() ||
            state.Reason != reasons_[turn_])
            return;
        told_.insert(station);
        if (static_cast<int>(told_.size()) < stations_)
            return;
        told_.clear();
        ++turn_;
        records_.SetAway(turn_ < reasons_.size() ? std::optional<QString>(reasons_[turn_]) : std::nullopt);
    }

private:
    RecordsAwayAtFirst& records_;
    const int stations_;
    const QStringList reasons_;
    std::mutex turnMutex_;
    qsizetype turn_ = 0;
    std::set<int> told_;
};

// Records that fail in a way no station expects, once, at the step given;
// every outcome that does reach them is kept.
class RecordsThatThrowOnce : public ProductionRecords {
public:
    enum class At { Reserve, RecordOutcome };
    explicit RecordsThatThrowOnce(At at) : at_(at) {}

    std::vector<OpenReservation> OpenReservations(const StationIdentity&) override { return {}; }
    Status Reserve(const StationIdentity&, std::uint64_t& serial, QString&) override
    {
        std::lock_guard lock(mutex_);
        ThrowOnceAt(At::Reserve);
        serial = next_++;
        return Status::Done;
    }
    Status RecordOutcome(const ChipRecord& chip, QString&) override
    {
        std::lock_guard lock(mutex_);
        ThrowOnceAt(At::RecordOutcome);
        outcomes_.emplace_back(chip.Serial, chip.Result.What);
        return Status::Done;
    }
    bool PassedBefore(std::uint64_t) override { return false; }

    std::vector<std::pair<std::optional<std::uint64_t>, ChipResult::Kind>> Outcomes()
    {
        std::lock_guard lock(mutex_);
        return outcomes_;
    }

private:
    void ThrowOnceAt(At at)
    {
        if (at == at_ && !thrown_) {
            thrown_ = true;
            throw std::runtime_error("disk on fire");
        }
    }

    const At at_;
    std::mutex mutex_;
    bool thrown_ = false;
    std::uint64_t next_ = 1;
    std::vector<std::pair<std::optional<std::uint64_t>, ChipResult::Kind>> outcomes_;
};

// Records that cannot be reached to take a chip's outcome, however long asked.
class OutcomesNeverReach : public ProductionRecords {
public:
    std::vector<OpenReservation> OpenReservations(const StationIdentity&) override { return {}; }
    Status Reserve(const StationIdentity&, std::uint64_t& serial, QString&) override
    {
        serial = 1;
        return Status::Done;
    }
    Status RecordOutcome(const ChipRecord&, QString& error) override
    {
        error = QStringLiteral("connection refused");
        return Status::Away;
    }
    bool PassedBefore(std::uint64_t) override { return false; }
};

// A hand that pulls the chip out while it is verified and, as soon as its
// failure is recorded, before the station looks again, puts a chip in: a blank
// one, or the same one back.
class ChipPulledDuringVerify : public RecordingObserver {
public:
    ChipPulledDuringVerify(emu::Emulator& programmer, bool sameBack) : programmer_(programmer), sameBack_(sameBack) {}

    void StationChanged(int station, const StationState& state) override
    {
        RecordingObserver::StationChanged(station, state);
        if (state.Now == StationState::Phase::Verifying && state.Percent >= 50 && !pulled_) {
            pulled_ = true;
            chip_ = programmer_.contents();
            programmer_.setChip(0, 256, 8);
        }
    }
    void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) override
    {
        RecordingObserver::ChipFinished(station, serial, result);
        if (result.What != ChipResult::Kind::NoChip)
            return;
        programmer_.setChip(1, 256, 8);
        programmer_.setContents(sameBack_ ? chip_ : std::vector<std::uint8_t>(256, 0xFF));
    }

private:
    emu::Emulator& programmer_;
    const bool sameBack_;
    bool pulled_ = false;
    std::vector<std::uint8_t> chip_;
};

// A hand that moves the port's link as the first block of a chip's write is
// told, so that the rest of that write goes on to the programmer the link led
// to before, whatever the pace of the write and of the machine.
class LinkMovedDuringWrite : public RecordingObserver {
public:
    explicit LinkMovedDuringWrite(std::function<bool()> move) : move_(std::move(move)) {}

    void StationChanged(int station, const StationState& state) override
    {
        RecordingObserver::StationChanged(station, state);
        if (move_ && state.Now == StationState::Phase::Writing && state.Percent > 0 && !tried_) {
            tried_ = true;
            moved_ = move_();
        }
    }

    // Whether the link was moved, and the move succeeded.
    bool Moved() const { return moved_; }

private:
    const std::function<bool()> move_;
    std::atomic<bool> tried_ = false;
    std::atomic<bool> moved_ = false;
};

// A hand at one station that takes each chip out as its result is told, and
// puts a blank one in once the station has seen the socket empty: a refused
// chip stays blank, and only the empty socket between tells the station that
// the next blank one is another chip.
class ChipsSwappedOnceSeenEmpty : public RecordingObserver {
public:
    ChipsSwappedOnceSeenEmpty(int station, emu::Emulator& programmer) : station_(station), programmer_(programmer) {}

    void StationChanged(int station, const StationState& state) override
    {
        RecordingObserver::StationChanged(station, state);
        if (station != station_ || state.Now != StationState::Phase::WaitingForChip)
            return;
        programmer_.setChip(1, 256, 8);
        programmer_.setContents(std::vector<std::uint8_t>(256, 0xFF));
    }
    void ChipFinished(int station, std::optional<std::uint64_t> serial, const ChipResult& result) override
    {
        RecordingObserver::ChipFinished(station, serial, result);
        if (station == station_)
            programmer_.setChip(0, 256, 8);
    }

private:
    const int station_;
    emu::Emulator& programmer_;
};

ProductionSetup LineSetup(const std::vector<std::unique_ptr<emu::Emulator>>& line, const char* serialField,
                          std::optional<std::uint64_t> count)
{
    const std::optional<ChipChoice> choice = FindChip("24", "02");
    ChipParameters chip;
    SelectFamily(chip, choice->FamilyIndex);
    SelectSize(chip, choice->FamilyIndex, choice->SizeIndex);
    auto image = std::make_shared<MemoryImage>();
    image->FillForLoad();
    image->ImageEnd = 256;
    ProductionSetup setup;
    for (const auto& programmer : line)
        setup.Ports.append(QString::fromStdString(programmer->portPath()));
    setup.Chip = chip;
    setup.Family = QStringLiteral("24");
    setup.Size = QStringLiteral("02");
    setup.Image = image;
    QString error;
    if (const std::optional<NumberField> field = ParseNumberField(QString::fromLatin1(serialField), error))
        setup.Fields.Numbers.push_back(*field);
    setup.Count = count;
    setup.Timings = FastStationTimings();
    return setup;
}

// Each number's last word in a production log: the programmer on record and the result.
std::map<QString, std::pair<QString, QString>> LoggedOutcomes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    std::map<QString, std::pair<QString, QString>> outcomes;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QStringList fields = QString::fromUtf8(line).split(QLatin1Char(','));
        if (fields.size() == 10 && fields[7] != QLatin1String("reserved") && fields[7] != QLatin1String("result"))
            outcomes[fields[6]] = {fields[2], fields[7]};
    }
    return outcomes;
}

// A second of the wire's time, in which the test sees the station do nothing more.
const unsigned long NothingMoreFor = static_cast<unsigned long>(OnFastClock(std::chrono::milliseconds(1000)).count());

} // namespace

// The production line as a window drives it: ProductionRun with an observer,
// the records on files, the programmers emulated in this process.
class ProductionRunTest : public QObject {
    Q_OBJECT

private slots:
    void runTellsItsObserverEverything()
    {
        QTemporaryDir dir;
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1));
        line.push_back(ProgrammerOnTerminal(2));

        const ProductionSetup setup = LineSetup(line, "0x10:4:70", 3);

        SerialCounter counter(70, setup.Fields.Largest());
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        ProductionLog log;
        QCOMPARE(log.Open(dir.filePath(QStringLiteral("log.csv"))), QString());
        FileRecords records(&counter, &log, {});
        QVERIFY(!records.Check());

        RecordingObserver observer;
        ProductionRun run(setup, &records, observer);
        run.Start();
        const ProductionSummary summary = run.Wait();
        QVERIFY(run.Finished());

        QCOMPARE(summary.Totals.Passed, 3);
        QCOMPARE(summary.Totals.Failed, 0);
        QVERIFY(!summary.AnyLost && !summary.RecordsFailed);
        QCOMPARE(observer.ports_, (std::vector<QString>{setup.Ports[0], setup.Ports[1]}));
        QCOMPARE(observer.programmers_, (std::set<QString>{"00 1c a5 01", "00 1c a5 02"}));
        std::set<std::uint64_t> serials;
        for (const auto& finished : observer.chips_) {
            QVERIFY(finished.Result.Passed());
            QVERIFY(finished.Serial);
            serials.insert(*finished.Serial);
        }
        QCOMPARE(serials, (std::set<std::uint64_t>{70, 71, 72}));
        for (const auto phase : {StationState::Phase::Identifying, StationState::Phase::Writing,
                                 StationState::Phase::Verifying, StationState::Phase::TakeOut, StationState::Phase::Done})
            QVERIFY2(observer.phases_.count(phase) == 1, qPrintable(QStringLiteral("phase %1").arg(static_cast<int>(phase))));
        QVERIFY(observer.phases_.count(StationState::Phase::Lost) == 0);
        // The last word on the totals is the final one.
        QCOMPARE(observer.totals_.back().Passed, 3);
        QCOMPARE(observer.totals_.back().InProgress, 0);
        QCOMPARE(observer.totals_.back().NextSerial, std::optional<std::uint64_t>(73));
        QVERIFY(observer.notices_.empty());
    }

    // Records away are told once for the run, not once per programmer, and
    // again when the reason changes; their return once. No chip starts
    // meanwhile, whether it is to get a number from them or only its outcome.
    void recordsAwayAreToldOncePerStation_data()
    {
        QTest::addColumn<QString>("serialField");
        QTest::newRow("numbers from the records") << QStringLiteral("0x10:4:1");
        QTest::newRow("no serial numbers") << QString();
    }
    void recordsAwayAreToldOncePerStation()
    {
        QFETCH(QString, serialField);
        std::vector<std::unique_ptr<emu::Emulator>> line;
        for (std::uint8_t i = 1; i <= 3; ++i)
            line.push_back(ProgrammerOnTerminal(i));
        const QStringList reasons{"connection refused", "server closed the connection"};
        RecordsAwayAtFirst records(reasons[0]);
        RecordsAwayInTurn observer(records, 3, reasons);
        ProductionSetup setup = LineSetup(line, serialField.toLatin1().constData(), 3);
        // The records change as the stations hear them, not by the clock: the
        // pause between asks needs only to stand well above the few
        // milliseconds between the stations' asks.
        setup.Timings.SearchPause = std::chrono::milliseconds(200);
        ProductionRun run(setup, &records, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(run.Finished(), 20000);
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Passed, 3);
        QStringList told;
        for (const ProductionNotice& notice : observer.notices_)
            told.append(notice.What == ProductionNotice::Kind::RecordsAway ? notice.Detail : QStringLiteral("back"));
        QCOMPARE(told, reasons + QStringList{"back"});
        QCOMPARE(observer.phases_.count(StationState::Phase::WaitingForRecords), 1u);
        QCOMPARE(records.RecordedWhileAway(), 0);
    }

    // An error no step expects ends its station, reported as failed, not the
    // process; a number reserved for the chip under way is closed as unknown,
    // never given again.
    void anUnexpectedErrorFailsItsStationOnly_data()
    {
        QTest::addColumn<int>("at");
        QTest::addColumn<bool>("numberClosed");
        QTest::newRow("while a number is reserved") << int(RecordsThatThrowOnce::At::Reserve) << false;
        QTest::newRow("while an outcome is recorded") << int(RecordsThatThrowOnce::At::RecordOutcome) << true;
    }
    void anUnexpectedErrorFailsItsStationOnly()
    {
        QFETCH(int, at);
        QFETCH(bool, numberClosed);
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1));
        RecordsThatThrowOnce records(static_cast<RecordsThatThrowOnce::At>(at));
        RecordingObserver observer;
        ProductionRun run(LineSetup(line, "0x10:4:1", 1), &records, observer);
        run.Start();
        const ProductionSummary summary = run.Wait();
        QVERIFY(summary.AnyLost);
        QCOMPARE(summary.Totals.Passed, 0);
        QCOMPARE(summary.Totals.InProgress, 0);
        QCOMPARE(observer.lostReasons_, std::set<QString>{QStringLiteral("the station failed: disk on fire")});
        using Outcome = std::pair<std::optional<std::uint64_t>, ChipResult::Kind>;
        const std::vector<Outcome> closed{{std::uint64_t{1}, ChipResult::Kind::Unknown}};
        QCOMPARE(records.Outcomes(), numberClosed ? closed : std::vector<Outcome>{});
    }

    // Stop now reaches a station that waits for the records to take its
    // chip's outcome at once, not after its pause between attempts.
    void stopNowEndsTheWaitForTheRecords()
    {
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1));
        OutcomesNeverReach records;
        RecordingObserver observer;
        ProductionSetup setup = LineSetup(line, "0x10:4:1", 1);
        setup.Timings.SearchPause = std::chrono::seconds(30);
        ProductionRun run(setup, &records, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(observer.Told(ProductionNotice::Kind::RecordsAway), 20000);
        QElapsedTimer clock;
        clock.start();
        run.StopNow();
        const ProductionSummary summary = run.Wait();
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(summary.RecordsFailed);
        QCOMPARE(summary.Totals.Passed, 0);
    }

    // Stop now reaches the operation under way as a stop request: the chip
    // ends at its next block and is deselected, long before the cut-off
    // that ends a programmer which no longer answers.
    void stopNowEndsTheChipAtItsNextBlock()
    {
        QTemporaryDir dir;
        std::vector<std::unique_ptr<emu::Emulator>> line;
        // A chip that takes seconds to write, each page well within the
        // reply wait of the fast clock.
        emu::Options paced;
        paced.Family = 1;
        paced.Size = 256;
        paced.PageSize = 8;
        paced.Paced = true;
        paced.PageWriteTime = std::chrono::milliseconds(100);
        line.push_back(std::make_unique<emu::Emulator>(paced));
        ProductionSetup setup = LineSetup(line, "0x10:4:1", 1);
        setup.Timings.StopNowGrace = std::chrono::seconds(60);
        SerialCounter counter(1, setup.Fields.Largest());
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        FileRecords records(&counter, nullptr, {});
        RecordingObserver observer;
        ProductionRun run(setup, &records, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(observer.Now(0) == StationState::Phase::Writing, 20000);
        QElapsedTimer clock;
        clock.start();
        run.StopNow();
        const ProductionSummary summary = run.Wait();
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(summary.Totals.Passed, 0);
        QCOMPARE(observer.Chips().size(), std::size_t(1));
        QCOMPARE(observer.Chips()[0].Result.What, ChipResult::Kind::Stopped);
        const auto requests = line[0]->requests();
        QVERIFY(!requests.empty());
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(requests.back().data()), 3), QByteArray("<\x10\x00", 3));
        // Ended within the chip, not after its last page.
        const auto pagesWritten = std::count_if(requests.begin(), requests.end(), [&](const auto& request) {
            return request[1] == setup.Chip.WriteCommand;
        });
        QVERIFY2(pagesWritten < 256 / 8, qPrintable(QString::number(pagesWritten)));
    }

    // A programmer powered up after the line started is looked for like a
    // lost one, and said never to have answered until it does.
    void aProgrammerAbsentAtStartIsLookedFor()
    {
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1));
        emu::Faults off;
        off.Silent = true;
        line[0]->setFaults(off);
        RecordingObserver observer;
        ProductionSetup setup = LineSetup(line, "0x10:4:1", 1);
        // Its silence is waited for in full at every ask, on a clock ten times
        // the wire's: the waits need only run out, and once it answers it
        // does so in a millisecond. A programmer that never answered has no
        // late reply to let pass, and the test takes it out of its silence
        // only once it is lost, so the pauses around the asks need not be
        // the bench's.
        setup.Timings = StationTimings{}.SpedUp(10);
        setup.Timings.LateReplyQuiet = std::chrono::milliseconds(50);
        setup.Timings.SearchPause = std::chrono::milliseconds(100);
        ProductionRun run(setup, nullptr, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(observer.Saw(StationState::Phase::Lost), 20000);
        line[0]->setFaults({});
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Passed, 1);
        QVERIFY(!summary.AnyLost);
        QCOMPARE(observer.lostReasons_, std::set<QString>{QStringLiteral("the programmer has never answered")});
        QCOMPARE(observer.programmers_, std::set<QString>{QStringLiteral("00 1c a5 01")});
    }

    // A programmer that spoils every chip stops itself after the rejects in a
    // row it is allowed, while the line goes on on the others; resumed once it
    // is mended, it works again.
    void aStationFailingEveryChipPausesItself()
    {
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1, false));
        line.push_back(ProgrammerOnTerminal(2));
        line[0]->setWriteProtected(true);
        ChipsSwappedOnceSeenEmpty observer(0, *line[0]);
        ProductionSetup setup = LineSetup(line, "0x10:4:1", std::nullopt);
        setup.PauseAfterRejects = 3;
        ProductionRun run(setup, nullptr, observer);
        run.Start();
        QTRY_COMPARE_WITH_TIMEOUT(observer.Pause(0), StationPause::AfterFailures, 20000);
        const int passedThen = observer.Finished(1, true);
        QTRY_VERIFY_WITH_TIMEOUT(observer.Finished(1, true) >= passedThen + 3, 20000);
        QCOMPARE(observer.Finished(0, false), 3);
        QCOMPARE(observer.Pause(1), StationPause::No);

        line[0]->setWriteProtected(false);
        run.PauseStation(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(observer.Finished(0, true) >= 1, 20000);
        QCOMPARE(observer.Pause(0), StationPause::No);
        run.Stop();
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Failed, 3);
    }

    // A station someone paused starts no chip, and its chips are made by the others.
    void aPausedStationLeavesItsChipsToTheOthers()
    {
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1));
        line.push_back(ProgrammerOnTerminal(2));
        RecordingObserver observer;
        ProductionRun run(LineSetup(line, "0x10:4:1", 3), nullptr, observer);
        run.PauseStation(0, true);
        run.Start();
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Passed, 3);
        QCOMPARE(observer.Finished(0, true) + observer.Finished(0, false), 0);
        QCOMPARE(observer.Finished(1, true), 3);
        QCOMPARE(observer.Pause(0), StationPause::Asked);
    }

    // A chip pulled during its verify and another put in at once: a blank one
    // is written, not taken for the chip that failed; the failed one put back
    // is left to be taken out.
    void aChipPulledDuringItsVerify_data()
    {
        QTest::addColumn<bool>("sameBack");
        QTest::newRow("a blank one put in") << false;
        QTest::newRow("the same one put back") << true;
    }
    void aChipPulledDuringItsVerify()
    {
        QFETCH(bool, sameBack);
        std::vector<std::unique_ptr<emu::Emulator>> line;
        line.push_back(ProgrammerOnTerminal(1, false));
        ProductionSetup setup = LineSetup(line, "0x10:4:1", std::nullopt);
        // Unlike a blank chip anywhere.
        auto image = std::make_shared<MemoryImage>(*setup.Image);
        for (std::size_t i = 0; i < 256; ++i)
            image->Image[i] = static_cast<std::uint8_t>(i * 7 + 3);
        setup.Image = image;
        ChipPulledDuringVerify observer(*line[0], sameBack);
        ProductionRun run(setup, nullptr, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(!observer.Chips().empty(), 20000);
        QCOMPARE(observer.Chips()[0].Result.What, ChipResult::Kind::NoChip);
        if (sameBack) {
            QThread::msleep(NothingMoreFor);
            QCOMPARE(observer.Chips().size(), std::size_t{1});
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{2}, 20000);
            QVERIFY(observer.Chips()[1].Result.Passed());
        }
        run.Stop();
        run.Wait();
        QCOMPARE(line[0]->contents(), std::vector<std::uint8_t>(image->Image.begin(), image->Image.begin() + 256));
    }

    // A chip that passed, taken out and put back, keeps its one number: the
    // station says so and waits for it to be taken out. A blank chip after it
    // gets the next number.
    void aPassedChipPutBackIsNotWrittenAgain_data()
    {
        QTest::addColumn<bool>("withLog");
        QTest::newRow("with a log") << true;
        QTest::newRow("with a counter alone") << false;
    }
    void aPassedChipPutBackIsNotWrittenAgain()
    {
        QFETCH(bool, withLog);
        QTemporaryDir dir;
        std::vector<std::unique_ptr<emu::Emulator>> line;
        // Without the emulator's own take-out: the test takes the chip out and puts it back.
        line.push_back(ProgrammerOnTerminal(1, false));
        emu::Emulator& programmer = *line[0];
        SerialCounter counter(70, 0xffffffff);
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        ProductionLog log;
        QCOMPARE(log.Open(dir.filePath(QStringLiteral("log.csv"))), QString());
        FileRecords records(&counter, withLog ? &log : nullptr, {});
        QVERIFY(!records.Check());
        RecordingObserver observer;
        ProductionRun run(LineSetup(line, "0x10:4:70", std::nullopt), &records, observer);
        run.Start();
        QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{1}, 20000);
        const std::vector<std::uint8_t> written = programmer.contents();
        // Each time the chip is out until the station has seen the socket empty.
        programmer.setChip(0, 256, 8);
        QTRY_COMPARE_WITH_TIMEOUT(observer.Now(0), std::optional(StationState::Phase::WaitingForChip), 10000);
        programmer.setChip(1, 256, 8);
        programmer.setContents(written);
        QTRY_VERIFY_WITH_TIMEOUT(observer.Saw(StationState::Phase::AlreadyWritten), 10000);
        QThread::msleep(NothingMoreFor);
        QCOMPARE(observer.Chips().size(), std::size_t{1});
        QCOMPARE(programmer.contents(), written);

        programmer.setChip(0, 256, 8);
        QTRY_COMPARE_WITH_TIMEOUT(observer.Now(0), std::optional(StationState::Phase::WaitingForChip), 10000);
        programmer.setChip(1, 256, 8);
        programmer.setContents(std::vector<std::uint8_t>(256, 0xFF));
        QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{2}, 20000);
        run.Stop();
        run.Wait();
        QCOMPARE(observer.Chips()[1].Serial, std::optional<std::uint64_t>(71));
        QCOMPARE(counter.Next(), std::uint64_t{72});
    }

    // One port name, a symlink, moved from one programmer to another between
    // chips or while a chip is written: every chip is on record under the
    // programmer that wrote it, a chip whose verify would go to another
    // programmer fails instead of being finished there, and the other one
    // writes nothing until the person accepts it.
    void theProgrammerOnRecordWroteTheChip_data()
    {
        QTest::addColumn<bool>("whileWriting");
        QTest::addColumn<QString>("firstResult");
        QTest::newRow("between chips") << false << QStringLiteral("ok");
        QTest::newRow("while a chip is written") << true << QStringLiteral("no link");
    }
    void theProgrammerOnRecordWroteTheChip()
    {
        QFETCH(bool, whileWriting);
        QFETCH(QString, firstResult);
        QTemporaryDir dir;
        std::vector<std::unique_ptr<emu::Emulator>> programmers;
        for (std::uint8_t index : {1, 2}) {
            emu::Options options;
            options.Family = 1;
            options.Size = 256;
            options.PageSize = 8;
            options.Serial = {0x00, 0x1C, 0xA5, index};
            programmers.push_back(std::make_unique<emu::Emulator>(options));
        }
        const QString port = dir.filePath(QStringLiteral("ttyUSB0"));
        const auto pointAt = [&](const emu::Emulator& programmer) {
            const QString moving = dir.filePath(QStringLiteral("moving"));
            return QFile::link(QString::fromStdString(programmer.portPath()), moving) &&
                   std::rename(QFile::encodeName(moving).constData(), QFile::encodeName(port).constData()) == 0;
        };
        QVERIFY(pointAt(*programmers[0]));

        SerialCounter counter(70, 0xffffffff);
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        ProductionLog log;
        QCOMPARE(log.Open(dir.filePath(QStringLiteral("log.csv"))), QString());
        FileRecords records(&counter, &log, {});
        QVERIFY(!records.Check());
        LinkMovedDuringWrite observer(whileWriting ? std::function<bool()>([&] { return pointAt(*programmers[1]); })
                                                   : std::function<bool()>());
        ProductionSetup setup = LineSetup({}, "0x10:4:70", std::nullopt);
        setup.Ports = QStringList{port};
        ProductionRun run(setup, &records, observer);
        run.Start();
        if (!whileWriting) {
            QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{1}, 20000);
            QVERIFY(pointAt(*programmers[1]));
        }
        // The other programmer writes nothing until the person accepts it.
        QTRY_VERIFY_WITH_TIMEOUT(observer.Saw(StationState::Phase::OtherProgrammer), 20000);
        QThread::msleep(NothingMoreFor);
        QCOMPARE(observer.Chips().size(), std::size_t{1});
        QCOMPARE(programmers[1]->contents()[0x10], std::uint8_t{0xFF});
        run.AcceptProgrammer(0);
        QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{2}, 20000);
        run.Stop();
        run.Wait();
        QCOMPARE(observer.Moved(), whileWriting);

        const std::map<QString, std::pair<QString, QString>> expected{
            {QStringLiteral("70"), {QStringLiteral("00 1c a5 01"), firstResult}},
            {QStringLiteral("71"), {QStringLiteral("00 1c a5 02"), QStringLiteral("ok")}}};
        QCOMPARE(LoggedOutcomes(dir.filePath(QStringLiteral("log.csv"))), expected);
        // The first programmer wrote its chip whole; the second one's holds the next number.
        QCOMPARE(programmers[0]->contents()[0x10], std::uint8_t{70});
        QCOMPARE(programmers[1]->contents()[0x10], std::uint8_t{71});
        QCOMPARE(observer.programmers_, (std::set<QString>{"00 1c a5 01", "00 1c a5 02"}));
    }
};

QTEST_GUILESS_MAIN(ProductionRunTest)
#include "tst_production_run.moc"
