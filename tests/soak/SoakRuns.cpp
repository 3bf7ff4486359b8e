// One operation under its faults, and everything its result must agree with:
// the boxes, the chip, the image, the files and the faults the programmer
// injected.
#include "SoakDriver.h"

#include "RunChecks.h"

#include "chip/Messages.h"

#include <QTest>

#include <algorithm>
#include <memory>

namespace vetlis::soak {

void SoakDriver::RefusedClick(Operation kind)
{
    const auto imageBefore = std::make_unique<MemoryImage>(window_.state->image);
    const std::vector<std::uint8_t> chipBefore = bench_.Programmer().contents();
    const int requestsBefore = bench_.Programmer().counters().Requests;
    const bool enabled = ButtonFor(kind)->isEnabled();
    window_.boxes.Boxes.clear();
    QTest::mouseClick(ButtonFor(kind), Qt::LeftButton);

    QStringList problems;
    if (!window_.WaitUntilIdle())
        problems.append(QStringLiteral("the operation did not end"));
    if (!window_.boxes.Boxes.isEmpty())
        problems.append(QStringLiteral("a box: \"%1\"").arg(window_.boxes.Boxes.first().Text));
    if (bench_.Programmer().counters().Requests != requestsBefore)
        problems.append(QStringLiteral("the programmer was spoken to"));
    AddProblem(problems, CheckImage(window_.state->image, ImageBytes(*imageBefore), imageBefore->ImageEnd));
    AddProblem(problems, CheckUnchangedChip(chipBefore, bench_.Programmer().contents()));
    CheckWindowAtRest(problems);
    CheckFolder(problems);
    ++tally_.Steps[QStringLiteral("%1 refused for a new target (button %2)")
                       .arg(Name(kind), enabled ? QStringLiteral("enabled") : QStringLiteral("disabled"))];
    Report(QStringLiteral("refused %1").arg(Name(kind)), problems);
}

void SoakDriver::Run(Operation kind)
{
    AppState& state = *window_.state;
    RunRecord run;
    run.Kind = kind;
    run.Faults = DrawFaults(random_);
    if (!FaultsAllowed())
        run.Faults = FaultDraw{};
    run.Asks = kind == Operation::Read && model_.ReadAsks();
    run.Declines = run.Asks && run.Faults.Link == LinkFault::None && random_.Chance(10);
    run.ImageBefore = std::make_unique<MemoryImage>(state.image);
    run.ChipBefore = bench_.Programmer().contents();
    run.Format = ListedFormat();
    run.Target = model_.ChosenName;

    ApplySocketFault(run.Faults, bench_);
    run.Inputs = {kind, state.chip, run.Faults.Socket, run.ChipBefore, run.ImageBefore.get()};
    run.Clean = run.Declines ? CleanRun{} : PlanCleanRun(run.Inputs);
    FitFaults(run.Faults, run.Clean.Requests, random_);
    emu::Emulator& programmer = bench_.Programmer();
    const emu::Counters countersBefore = programmer.counters();
    ApplyLinkFault(run.Faults, programmer, countersBefore.Requests);

    window_.boxes.Boxes.clear();
    window_.boxes.AnswerToQuestions = run.Declines ? BoxAnswer::No : BoxAnswer::Yes;
    seen_.clear();
    QTest::mouseClick(ButtonFor(kind), Qt::LeftButton);
    const bool ended = window_.WaitUntilIdle();
    for (const MessageBoxRequest& box : window_.boxes.Boxes)
        run.Shown.append({box.Text, box.Kind});

    QStringList problems;
    if (!ended)
        problems.append(QStringLiteral("the operation did not end"));
    const bool pullArmed = run.Faults.Link == LinkFault::Pulled && run.Clean.Requests > 0;
    // The programmer lets go of the line only once the tool has its last reply,
    // which may be after the operation has ended.
    if (pullArmed && !QTest::qWaitFor([&programmer] { return programmer.terminalClosed(); }, 3000))
        problems.append(QStringLiteral("the cable was never pulled"));
    bench_.RestoreSocket();
    // Late replies hold back every reply after them; the next operation starts
    // once the programmer has answered all it was asked, as a person would wait
    // for a programmer that is still busy.
    if (run.Faults.Link == LinkFault::Late
        && !QTest::qWaitFor([&programmer] {
               const emu::Counters counters = programmer.counters();
               return counters.Delivered + counters.Dropped >= counters.Requests;
           }, 30000))
        problems.append(QStringLiteral("the programmer never caught up with its late replies"));
    run.Injected = programmer.counters().FaultsInjected - countersBefore.FaultsInjected;
    QTest::qWait(static_cast<int>(PauseAfter(run).count()));
    if (programmer.terminalClosed()) {
        bench_.Restart();
        ++tally_.Steps[QStringLiteral("fresh programmer after a pulled cable")];
    }
    run.ChipAfter = bench_.Programmer().contents();

    CheckBoxes(run, problems);
    CheckChipImageAndFiles(run, problems);
    if (kind != Operation::Identify)
        model_.OperationEnded();
    CheckWindowAtRest(problems);
    CheckFolder(problems);
    CheckFaultLanded(run, problems);
    Count(run);
    Report(QStringLiteral("%1 (operation %2) on %3 bytes, page %4, image end %5, under %6")
               .arg(Name(kind))
               .arg(tally_.Operations())
               .arg(state.chip.ChipSize)
               .arg(state.chip.PageSize)
               .arg(run.ImageBefore->ImageEnd)
               .arg(run.Faults.Describe()),
           problems);
}

std::chrono::milliseconds SoakDriver::PauseAfter(const RunRecord& run)
{
    // A person reads the box before the next click. After a faulty exchange the
    // tail of a reply may still be trickling in when the operation ends; it must
    // not meet the next operation's first request, which no person sends within
    // those few milliseconds.
    constexpr std::chrono::milliseconds Reading{100};
    if (run.Faults.Link == LinkFault::None)
        return std::chrono::milliseconds(0);
    return Reading;
}

bool SoakDriver::RunRecord::EndsWith(const QString& text) const
{
    return !Declines && !Shown.isEmpty() && Shown.last().Text == text;
}

void SoakDriver::CheckBoxes(const RunRecord& run, QStringList& problems) const
{
    QList<Box> expected;
    if (run.Asks)
        expected.append({MsgOverwrite, BoxKind::Question});
    if (!run.Declines)
        expected.append(ExpectedEnd(run.Inputs, run.Clean, run.Faults));
    // An honest failure is no mismatch: the tool may give up on a programmer
    // that stays behind too long, but never finish with a wrong result.
    QList<Box> gaveUp = expected;
    if (!gaveUp.isEmpty())
        gaveUp.last() = {MsgNoLink, BoxKind::Error};
    const bool honestFailure = run.Faults.MayLoseTheLink() && !run.Declines && run.Shown == gaveUp;
    if (run.Shown != expected && !honestFailure)
        problems.append(QStringLiteral("boxes %1, expected %2").arg(Describe(run.Shown), Describe(expected)));

    for (const SeenWhileShown& seen : seen_) {
        if (!seen.Busy)
            problems.append(QStringLiteral("Busy was clear while \"%1\" was shown").arg(seen.Text));
        // Every box of a chip operation, a mismatch included, comes once the
        // chip is deselected and the port closed. The identification, or the
        // no-link message after its one wait, is shown with the port open: its
        // closing request follows once the box is closed.
        if (seen.PortOpen && run.Kind != Operation::Identify)
            problems.append(QStringLiteral("the port was open while \"%1\" was shown").arg(seen.Text));
    }
}

void SoakDriver::CheckChipImageAndFiles(const RunRecord& run, QStringList& problems)
{
    const MemoryImage& image = window_.state->image;
    const std::uint32_t chipSize = run.Inputs.Chip.ChipSize;
    const std::uint32_t covered = CoveredEnd(run.Inputs);
    const bool done = run.EndsWith(MsgDone);

    if (run.Kind == Operation::Write && done)
        AddProblem(problems, CheckWrittenChip(run.ChipBefore, run.ChipAfter, *run.ImageBefore, covered));
    else if (run.Kind == Operation::Write && run.EndsWith(MsgNoLink))
        AddProblem(problems, CheckPartlyWrittenChip(run.ChipBefore, run.ChipAfter, *run.ImageBefore, covered));
    else
        AddProblem(problems, CheckUnchangedChip(run.ChipBefore, run.ChipAfter));

    if (run.Kind == Operation::Write || run.Kind == Operation::Compare) {
        // The image end stays bounded by the chip, whatever the outcome.
        AddProblem(problems, CheckImage(image, ImageBytes(*run.ImageBefore), covered));
    } else if (run.Kind == Operation::Read && done) {
        std::vector<std::uint8_t> read = ImageBytes(*run.ImageBefore);
        std::copy(run.ChipAfter.begin(), run.ChipAfter.end(), read.begin());
        AddProblem(problems, CheckImage(image, read, chipSize));
        AddProblem(problems, CheckSavedChip(run.Target, run.Format, run.ChipAfter));
        std::optional<ExpectedImage> asHex;
        if (run.Format == ImageFormat::IntelHex) {
            // Loaded afresh, the file fills an erased image: nothing beyond the chip.
            asHex = ExpectedImage{};
            std::copy(run.ChipAfter.begin(), run.ChipAfter.end(), asHex->Bytes.begin());
            asHex->End = chipSize;
        }
        pool_.RememberSaved(run.Target, std::move(asHex));
        model_.ReadSaved();
    } else {
        AddProblem(problems, CheckImage(image, ImageBytes(*run.ImageBefore), run.ImageBefore->ImageEnd));
    }
}

void SoakDriver::CheckFaultLanded(const RunRecord& run, QStringList& problems) const
{
    const FaultDraw& faults = run.Faults;
    if (faults.Link == LinkFault::None) {
        if (run.Injected != 0)
            problems.append(QStringLiteral("%1 faults injected where none was armed").arg(run.Injected));
        return;
    }
    if (run.Clean.Requests == 0)
        return;
    // Each split reply counts once; the operation sends at least two requests.
    const int least = (faults.Aimed() ? 1 : 0) + (faults.Splits() ? 1 : 0);
    if (run.Injected < least || (faults.Aimed() && !faults.Splits() && run.Injected > faults.MostInjected()))
        problems.append(QStringLiteral("the armed faults were injected %1 times").arg(run.Injected));
}

void SoakDriver::Count(const RunRecord& run)
{
    Trace(QStringLiteral("operation %1, %2 on %3 bytes, image end %4, format %5, target %6: %7 -> %8 (%9 faults injected)")
              .arg(tally_.Operations() + 1)
              .arg(Name(run.Kind))
              .arg(run.Inputs.Chip.ChipSize)
              .arg(run.ImageBefore->ImageEnd)
              .arg(run.Format == ImageFormat::IntelHex ? QStringLiteral("Intel HEX") : QStringLiteral("plain binary"))
              .arg(run.Target, run.Faults.Describe(), Describe(run.Shown))
              .arg(run.Injected));
    ++tally_.Runs[Name(run.Kind)];
    ++tally_.LinkFaults[run.Faults.Kind()];
    ++tally_.SocketFaults[Name(run.Faults.Socket)];
    if (run.Declines)
        ++tally_.Outcomes[QStringLiteral("overwrite declined")];
    else
        tally_.CountOutcome(run.Shown.isEmpty() ? QStringLiteral("(no box)") : run.Shown.last().Text);
}

} // namespace vetlis::soak
