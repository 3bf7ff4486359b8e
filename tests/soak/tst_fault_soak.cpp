// The main window against the emulated programmer through a long seeded random
// schedule of operations, files, chips and faults: every result must be one its
// faults explain, and the window must come back to rest after each.
#include "ResidentMemory.h"
#include "SoakDriver.h"

#include <QTest>

using namespace vetlis::soak;

namespace {

constexpr int MinimumOperations = 300;
// Faults stop being drawn after this; the operations still due then run clean.
constexpr std::chrono::seconds FaultBudget{100};
constexpr std::int64_t AllowedGrowth = 8 * 1024 * 1024;

} // namespace

class FaultSoak : public QObject {
    Q_OBJECT
private slots:
    void everyResultIsExplainedByItsFaults();
};

void FaultSoak::everyResultIsExplainedByItsFaults()
{
    const std::optional<std::uint64_t> seed = ScheduleSeed();
    QVERIFY2(seed, "VETLIS_SOAK_SEED must be a number");
    qInfo("fault soak seed %llu (VETLIS_SOAK_SEED=%llu repeats this schedule)",
          static_cast<unsigned long long>(*seed), static_cast<unsigned long long>(*seed));

    SoakDriver soak(*seed, FaultBudget);
    QVERIFY(soak.Start());
    while (soak.Tally().Operations() < MinimumOperations)
        soak.Step();
    soak.Finish();

    const SoakTally& tally = soak.Tally();
    tally.Print(*seed, soak.ProgrammerTotals(), soak.ProgrammerRestarts());
    QVERIFY2(tally.Mismatches.isEmpty(),
             qPrintable(QStringLiteral("%1 results no fault explains:\n%2")
                            .arg(tally.Mismatches.size())
                            .arg(tally.Mismatches.join(u'\n'))));
    QVERIFY2(tally.ResidentAfterHundred > 0 && tally.ResidentAtEnd > 0, "resident memory cannot be read");
    QVERIFY2(tally.ResidentAtEnd - tally.ResidentAfterHundred <= AllowedGrowth,
             qPrintable(QStringLiteral("resident memory grew from %1 to %2 bytes")
                            .arg(tally.ResidentAfterHundred)
                            .arg(tally.ResidentAtEnd)));
}

QTEST_MAIN(FaultSoak)
#include "tst_fault_soak.moc"
