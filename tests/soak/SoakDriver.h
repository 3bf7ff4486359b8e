#pragma once

#include "ChipBench.h"
#include "FaultPlan.h"
#include "FilePool.h"
#include "Prediction.h"
#include "SoakRandom.h"
#include "SoakTally.h"
#include "WindowModel.h"

#include "MainWindowFixture.h"

#include "image/ImageFormat.h"

#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QPushButton;

namespace vetlis::soak {

// One main window, driven as a person would through a seeded random schedule
// against the emulated programmer; every result is held against what its faults
// explain, and every difference is a mismatch in the tally.
class SoakDriver {
public:
    // Faults are drawn only until faultBudget has passed; later operations run clean.
    SoakDriver(std::uint64_t seed, std::chrono::milliseconds faultBudget);

    // Shows the window, chooses the programmer's port and a first chip.
    bool Start();
    // One step of the schedule: perhaps a file, chip or format choice, then one
    // operation (or a click the guard turns away).
    void Step();
    // Takes the last figures for the tally.
    void Finish();

    const SoakTally& Tally() const { return tally_; }
    emu::Counters ProgrammerTotals() const { return bench_.Totals(); }
    int ProgrammerRestarts() const { return bench_.Restarts(); }

private:
    void ChooseAFile();
    void ChooseExistingFile(const QString& name, ImageFormat format, const ExpectedImage& expected,
                            const QString& kind, bool asksAboutHex = false);
    void ChooseNewTarget();
    void ChooseChip();
    void ChooseFormat(ImageFormat format);
    void DisturbChip();
    Operation DrawOperation();
    void RefusedClick(Operation kind);
    void Run(Operation kind);

    // One operation's run: what it started from, what it was under, what it showed.
    struct RunRecord {
        Operation Kind = Operation::Identify;
        FaultDraw Faults;
        bool Asks = false;      // the overwrite question comes first
        bool Declines = false;  // and is answered No
        std::unique_ptr<MemoryImage> ImageBefore;
        std::vector<std::uint8_t> ChipBefore;
        std::vector<std::uint8_t> ChipAfter;
        ImageFormat Format = ImageFormat::PlainBinary;
        QString Target;
        RunInputs Inputs;
        CleanRun Clean;
        QList<Box> Shown;
        int Injected = 0;       // faults the programmer injected meanwhile

        bool EndsWith(const QString& text) const;
    };
    static std::chrono::milliseconds PauseAfter(const RunRecord& run);
    void CheckBoxes(const RunRecord& run, QStringList& problems) const;
    void CheckChipImageAndFiles(const RunRecord& run, QStringList& problems);
    void CheckFaultLanded(const RunRecord& run, QStringList& problems) const;
    void Count(const RunRecord& run);

    void CheckWindowAtRest(QStringList& problems) const;
    void CheckFolder(QStringList& problems) const;
    // Every step, with VETLIS_SOAK_TRACE set.
    void Trace(const QString& what) const;
    void Report(const QString& what, const QStringList& problems);
    bool FaultsAllowed();
    QPushButton* ButtonFor(Operation kind) const;
    ImageFormat ListedFormat() const;

    struct SeenWhileShown {
        QString Text;
        bool Busy = false;
        bool PortOpen = false;
    };

    std::uint64_t seed_;
    SoakRandom random_;
    std::chrono::milliseconds faultBudget_;
    QTemporaryDir portFolder_;
    ChipBench bench_;
    test::MainWindowFixture window_;
    QTemporaryDir fileFolder_;
    FilePool pool_;
    WindowModel model_;
    SoakTally tally_;
    QElapsedTimer clock_;
    QList<SeenWhileShown> seen_;
    int step_ = 0;
};

} // namespace vetlis::soak
