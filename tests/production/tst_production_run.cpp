#include "production/FileRecords.h"
#include "production/ProductionRun.h"

#include "emulator/Emulator.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>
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
    void StationChanged(int, const StationState& state) override
    {
        std::lock_guard lock(mutex_);
        phases_.insert(state.Now);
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
    bool Saw(StationState::Phase phase)
    {
        std::lock_guard lock(mutex_);
        return phases_.count(phase) > 0;
    }

    std::vector<QString> ports_;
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
    options.EmptyFor = std::chrono::milliseconds(200);
    return std::make_unique<emu::Emulator>(options);
}

// Shared records that are away for a while, first for one reason, then for
// another, then hand out numbers from memory.
class RecordsAwayAtFirst : public ProductionRecords {
public:
    RecordsAwayAtFirst() { clock_.start(); }

    std::vector<OpenReservation> OpenReservations() override { return {}; }
    Status Reserve(const StationIdentity&, std::uint64_t& serial, QString& error) override
    {
        std::lock_guard lock(mutex_);
        if (const qint64 since = clock_.elapsed(); since < 4500) {
            error = since < 2000 ? QStringLiteral("connection refused") : QStringLiteral("server closed the connection");
            return Status::Away;
        }
        serial = next_++;
        return Status::Done;
    }
    Status RecordOutcome(const ChipRecord&, QString&) override { return Status::Done; }
    bool PassedBefore(std::uint64_t) override { return false; }

private:
    std::mutex mutex_;
    QElapsedTimer clock_;
    std::uint64_t next_ = 1;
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
    setup.Serial = ParseSerialField(QString::fromLatin1(serialField));
    setup.Count = count;
    return setup;
}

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

        SerialCounter counter(70, setup.Serial->Largest());
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        ProductionLog log;
        QCOMPARE(log.Open(dir.filePath(QStringLiteral("log.csv"))), QString());
        FileRecords records(&counter, &log, {});
        QCOMPARE(records.Check(), QString());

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
    // again when the reason changes; their return once.
    void recordsAwayAreToldOncePerStation()
    {
        std::vector<std::unique_ptr<emu::Emulator>> line;
        for (std::uint8_t i = 1; i <= 3; ++i)
            line.push_back(ProgrammerOnTerminal(i));
        RecordsAwayAtFirst records;
        RecordingObserver observer;
        ProductionRun run(LineSetup(line, "0x10:4:1", 3), &records, observer);
        run.Start();
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Passed, 3);
        QStringList told;
        for (const ProductionNotice& notice : observer.notices_)
            told.append(notice.What == ProductionNotice::Kind::RecordsAway ? notice.Detail : QStringLiteral("back"));
        QCOMPARE(told, (QStringList{"connection refused", "server closed the connection", "back"}));
        QCOMPARE(observer.phases_.count(StationState::Phase::WaitingForRecords), 1u);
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
        ProductionRun run(LineSetup(line, "0x10:4:1", 1), nullptr, observer);
        run.Start();
        QTRY_VERIFY_WITH_TIMEOUT(observer.Saw(StationState::Phase::Lost), 20000);
        line[0]->setFaults({});
        const ProductionSummary summary = run.Wait();
        QCOMPARE(summary.Totals.Passed, 1);
        QVERIFY(!summary.AnyLost);
        QCOMPARE(observer.lostReasons_, std::set<QString>{QStringLiteral("the programmer has never answered")});
        QCOMPARE(observer.programmers_, std::set<QString>{QStringLiteral("00 1c a5 01")});
    }

    // A chip that passed, taken out and put back, keeps its one number: the
    // station says so and waits for it to be taken out. A blank chip after it
    // gets the next number.
    void aPassedChipPutBackIsNotWrittenAgain()
    {
        QTemporaryDir dir;
        std::vector<std::unique_ptr<emu::Emulator>> line;
        // Without the emulator's own take-out: the test takes the chip out and puts it back.
        line.push_back(ProgrammerOnTerminal(1, false));
        emu::Emulator& programmer = *line[0];
        SerialCounter counter(70, 0xffffffff);
        QCOMPARE(counter.UseFile(dir.filePath(QStringLiteral("counter"))), QString());
        ProductionLog log;
        QCOMPARE(log.Open(dir.filePath(QStringLiteral("log.csv"))), QString());
        FileRecords records(&counter, &log, {});
        QCOMPARE(records.Check(), QString());
        RecordingObserver observer;
        ProductionRun run(LineSetup(line, "0x10:4:70", std::nullopt), &records, observer);
        run.Start();
        QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{1}, 20000);
        const std::vector<std::uint8_t> written = programmer.contents();
        programmer.setChip(0, 256, 8);
        QThread::msleep(1000);
        programmer.setChip(1, 256, 8);
        programmer.setContents(written);
        QTRY_VERIFY_WITH_TIMEOUT(observer.Saw(StationState::Phase::AlreadyWritten), 10000);
        QThread::msleep(1000);
        QCOMPARE(observer.Chips().size(), std::size_t{1});
        QCOMPARE(programmer.contents(), written);

        programmer.setChip(0, 256, 8);
        QThread::msleep(1000);
        programmer.setChip(1, 256, 8);
        programmer.setContents(std::vector<std::uint8_t>(256, 0xFF));
        QTRY_COMPARE_WITH_TIMEOUT(observer.Chips().size(), std::size_t{2}, 20000);
        run.Stop();
        run.Wait();
        QCOMPARE(observer.Chips()[1].Serial, std::optional<std::uint64_t>(71));
        QCOMPARE(counter.Next(), std::uint64_t{72});
    }
};

QTEST_GUILESS_MAIN(ProductionRunTest)
#include "tst_production_run.moc"
