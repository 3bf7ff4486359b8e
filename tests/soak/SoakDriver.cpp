#include "SoakDriver.h"

#include "ResidentMemory.h"
#include "RunChecks.h"

#include "chip/ChipCatalogue.h"
#include "chip/Messages.h"

#include <QTest>

#include <algorithm>
#include <array>
#include <memory>

namespace vetlis::soak {

namespace {

const QString ProgrammerLabel = QStringLiteral("emulated");

// The programmer is switched off and on now and then; a fresh one also keeps
// its log of requests from growing through the whole soak.
constexpr int OperationsPerPowerCycle = 25;
constexpr int ProgressEvery = 50;

std::vector<std::uint8_t> ImageBytes(const MemoryImage& image)
{
    return {image.Image.begin(), image.Image.end()};
}

QString Describe(const QList<Box>& boxes)
{
    QStringList texts;
    for (const Box& box : boxes)
        texts.append(QStringLiteral("\"%1\"").arg(QString(box.Text).replace(u'\n', u' ')));
    return QStringLiteral("[%1]").arg(texts.join(QStringLiteral(", ")));
}

QString DescribeButtons(const QList<bool>& enabled)
{
    static const char* const Names[] = {"i", "Записать", "Сравнить", "Прочитать"};
    QStringList parts;
    for (qsizetype i = 0; i < enabled.size(); ++i)
        parts.append(QStringLiteral("%1 %2").arg(QString::fromUtf8(Names[i]), enabled[i] ? QStringLiteral("on") : QStringLiteral("off")));
    return parts.join(QStringLiteral(", "));
}

void Add(QStringList& problems, const std::optional<QString>& problem)
{
    if (problem)
        problems.append(*problem);
}

int ListIndex(ImageFormat format)
{
    return format == ImageFormat::IntelHex ? 0 : 1;
}

} // namespace

SoakDriver::SoakDriver(std::uint64_t seed, std::chrono::milliseconds faultBudget)
    : seed_(seed),
      random_(seed),
      faultBudget_(faultBudget),
      bench_(portFolder_.filePath(QStringLiteral("programmer")).toStdString()),
      window_({{ProgrammerLabel, bench_.PortPath()}}),
      pool_(fileFolder_.path())
{
    window_.boxes.WhileShown = [this](const MessageBoxRequest& request) {
        seen_.append({request.Text, window_.state->busy.Busy, window_.state->port.isOpen()});
    };
}

bool SoakDriver::Start()
{
    clock_.start();
    if (!portFolder_.isValid() || !fileFolder_.isValid() || !window_.ShowActive())
        return false;
    QComboBox* ports = window_.List("ComboBox1");
    test::Choose(ports, ports->findText(ProgrammerLabel));
    if (ports->currentText() != ProgrammerLabel)
        return false;
    ChooseChip();
    return true;
}

bool SoakDriver::FaultsAllowed()
{
    if (clock_.elapsed() >= faultBudget_.count())
        return false;
    tally_.FaultsUntilMilliseconds = clock_.elapsed();
    return true;
}

void SoakDriver::Step()
{
    ++step_;
    if (!model_.FileReady || random_.Chance(16))
        ChooseAFile();
    if (random_.Chance(8))
        ChooseChip();
    if (random_.Chance(10))
        ChooseFormat(random_.Chance(50) ? ImageFormat::IntelHex : ImageFormat::PlainBinary);
    if (random_.Chance(6))
        DisturbChip();

    const Operation kind = DrawOperation();
    if ((kind == Operation::Write || kind == Operation::Compare) && model_.FileIsNew) {
        // The image is not the chosen file's: write and compare must not run.
        if (random_.Chance(25))
            RefusedClick(kind);
        return;
    }
    Run(kind);

    const int done = tally_.Operations();
    if (done == 100)
        tally_.ResidentAfterHundred = ResidentBytes().value_or(0);
    if (done % OperationsPerPowerCycle == 0) {
        bench_.Restart();
        ++tally_.Steps[QStringLiteral("programmer switched off and on")];
    }
    if (done % ProgressEvery == 0)
        qInfo("fault soak: %d operations after %.1f s", done, static_cast<double>(clock_.elapsed()) / 1000.0);
}

void SoakDriver::Finish()
{
    tally_.ResidentAtEnd = ResidentBytes().value_or(0);
    tally_.WallMilliseconds = clock_.elapsed();
}

Operation SoakDriver::DrawOperation()
{
    static constexpr std::array<int, 4> Weights{20, 30, 25, 25};
    return static_cast<Operation>(random_.Weighted(Weights));
}

QPushButton* SoakDriver::ButtonFor(Operation kind) const
{
    switch (kind) {
    case Operation::Identify: return window_.Button("Button2");
    case Operation::Write: return window_.Button("Button3");
    case Operation::Compare: return window_.Button("Button5");
    case Operation::Read: return window_.Button("Button6");
    }
    return nullptr;
}

ImageFormat SoakDriver::ListedFormat() const
{
    return FormatFromListIndex(window_.List("ComboBox4")->currentIndex());
}

void SoakDriver::ChooseFormat(ImageFormat format)
{
    QComboBox* formats = window_.List("ComboBox4");
    if (formats->currentIndex() != ListIndex(format))
        test::Choose(formats, ListIndex(format));
    if (formats->currentIndex() != ListIndex(format))
        Report(QStringLiteral("format choice"), {QStringLiteral("the format list does not take the choice")});
}

void SoakDriver::ChooseChip()
{
    const int family = random_.Below(3);
    const std::span<const ChipEntry> sizes = ChipSizes(family);
    // Small chips mostly, so that the soak stays fast; now and then a big one.
    std::vector<int> weights;
    for (std::size_t i = 0; i < sizes.size(); ++i)
        weights.push_back(std::max(1, 48 >> i));
    const int size = static_cast<int>(random_.Weighted(weights));
    const ChipEntry& entry = sizes[static_cast<std::size_t>(size)];

    test::Choose(window_.List("ComboBox2"), family);
    test::Choose(window_.List("ComboBox3"), size);
    const ChipParameters& chosen = window_.state->chip;
    const ChipFamily& expected = ChipFamilies()[static_cast<std::size_t>(family)];
    if (chosen.FamilyIndex != family || chosen.ChipSize != entry.Size || chosen.PageSize != entry.PageSize
        || chosen.AddressMode != entry.AddressMode || chosen.ReadCommand != expected.ReadCommand
        || chosen.WriteCommand != expected.WriteCommand)
        Report(QStringLiteral("chip choice %1 %2").arg(QString::fromUtf8(expected.Name), QString::fromUtf8(entry.Name)),
               {QStringLiteral("the window holds family %1, %2 bytes, page %3")
                    .arg(chosen.FamilyIndex)
                    .arg(chosen.ChipSize)
                    .arg(chosen.PageSize)});

    // The person puts that chip into the socket: the one taken out, a blank
    // one, or one with something else on it.
    std::vector<std::uint8_t> contents;
    switch (random_.Below(4)) {
    case 0:
    case 1: contents = bench_.Programmer().contents(); break;
    case 2: break;
    default: contents = random_.Bytes(entry.Size); break;
    }
    bench_.InsertChip({family + 1, entry.Size, entry.PageSize}, contents);
    ++tally_.Steps[QStringLiteral("chip choices")];
}

void SoakDriver::DisturbChip()
{
    std::vector<std::uint8_t> contents = bench_.Programmer().contents();
    const std::uint32_t covered = std::min<std::uint32_t>(window_.state->image.ImageEnd, static_cast<std::uint32_t>(contents.size()));
    if (covered > 0 && random_.Chance(70)) {
        contents[static_cast<std::size_t>(random_.Below(static_cast<int>(covered)))] ^= static_cast<std::uint8_t>(random_.Between(1, 255));
        ++tally_.Steps[QStringLiteral("one chip byte changed behind the tool's back")];
    } else {
        contents = random_.Bytes(contents.size());
        ++tally_.Steps[QStringLiteral("chip filled with other bytes")];
    }
    bench_.Programmer().setContents(contents);
}

void SoakDriver::ChooseAFile()
{
    static constexpr std::array<int, 4> Weights{35, 32, 13, 20};
    const std::size_t kind = random_.Weighted(Weights);
    const std::uint32_t chipSize = window_.state->chip.ChipSize;
    const bool existing = kind == 2 && pool_.Size() > (model_.HeldTarget.isEmpty() ? 0u : 1u);
    if (kind == 0 || kind == 1) {
        const bool hex = kind == 1;
        const std::uint32_t length = RandomImageLength(random_, chipSize);
        const ImageFile file = hex ? RandomHexImage(random_, length) : RandomBinaryImage(random_, length);
        const QString name = pool_.Add(file, hex, random_);
        if (name.isEmpty()) {
            Report(QStringLiteral("file choice"), {QStringLiteral("the soak cannot write its image file")});
            return;
        }
        ChooseExistingFile(name, hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, file.Loaded,
                           hex ? QStringLiteral("new Intel HEX image") : QStringLiteral("new plain binary image"));
    } else if (existing) {
        const FilePool::Entry& entry = pool_.Pick(random_, model_.HeldTarget);
        const bool hex = entry.AsHex && random_.Chance(60);
        const QString name = entry.Name;
        const ExpectedImage expected = hex ? *entry.AsHex : BinaryLoad(entry.Contents);
        ChooseExistingFile(name, hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, expected,
                           hex ? QStringLiteral("existing file as Intel HEX") : QStringLiteral("existing file as plain binary"));
    } else {
        ChooseNewTarget();
    }
    pool_.Prune({model_.ChosenName, model_.HeldTarget});
}

void SoakDriver::ChooseExistingFile(const QString& name, ImageFormat format, const ExpectedImage& expected,
                                    const QString& kind)
{
    ChooseFormat(format);
    const int requestsBefore = bench_.Programmer().counters().Requests;
    window_.boxes.Boxes.clear();
    window_.ChooseFile(name);
    model_.Loaded(name);

    QStringList problems;
    if (!window_.boxes.Boxes.isEmpty())
        problems.append(QStringLiteral("a box: \"%1\"").arg(window_.boxes.Boxes.first().Text));
    if (window_.Label2()->text() != name)
        problems.append(QStringLiteral("the window shows the name \"%1\"").arg(window_.Label2()->text()));
    Add(problems, CheckImage(window_.state->image, expected.Bytes, expected.End));
    if (bench_.Programmer().counters().Requests != requestsBefore)
        problems.append(QStringLiteral("the programmer was spoken to"));
    CheckWindowAtRest(problems);
    CheckFolder(problems);
    Trace(QStringLiteral("file choice (%1) of %2").arg(kind, name));
    ++tally_.FileChoices[kind];
    Report(QStringLiteral("file choice (%1) of %2").arg(kind, name), problems);
}

void SoakDriver::ChooseNewTarget()
{
    ChooseFormat(random_.Chance(50) ? ImageFormat::IntelHex : ImageFormat::PlainBinary);
    const QString name = pool_.UnusedName(random_);
    const auto imageBefore = std::make_unique<MemoryImage>(window_.state->image);
    window_.boxes.Boxes.clear();
    window_.ChooseFile(name);
    pool_.RememberCreated(name);
    model_.NewTarget(name);

    QStringList problems;
    if (!window_.boxes.Boxes.isEmpty())
        problems.append(QStringLiteral("a box: \"%1\"").arg(window_.boxes.Boxes.first().Text));
    if (window_.Label2()->text() != name)
        problems.append(QStringLiteral("the window shows the name \"%1\"").arg(window_.Label2()->text()));
    Add(problems, CheckImage(window_.state->image, ImageBytes(*imageBefore), imageBefore->ImageEnd));
    CheckWindowAtRest(problems);
    CheckFolder(problems);
    Trace(QStringLiteral("file choice (new target) of %1").arg(name));
    ++tally_.FileChoices[QStringLiteral("new target")];
    Report(QStringLiteral("file choice (new target) of %1").arg(name), problems);
}

void SoakDriver::RefusedClick(Operation kind)
{
    const auto imageBefore = std::make_unique<MemoryImage>(window_.state->image);
    const std::vector<std::uint8_t> chipBefore = bench_.Programmer().contents();
    const int requestsBefore = bench_.Programmer().counters().Requests;
    const bool enabled = ButtonFor(kind)->isEnabled();
    window_.boxes.Boxes.clear();
    QTest::mouseClick(ButtonFor(kind), Qt::LeftButton);

    QStringList problems;
    if (!window_.boxes.Boxes.isEmpty())
        problems.append(QStringLiteral("a box: \"%1\"").arg(window_.boxes.Boxes.first().Text));
    if (bench_.Programmer().counters().Requests != requestsBefore)
        problems.append(QStringLiteral("the programmer was spoken to"));
    Add(problems, CheckImage(window_.state->image, ImageBytes(*imageBefore), imageBefore->ImageEnd));
    Add(problems, CheckUnchangedChip(chipBefore, bench_.Programmer().contents()));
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
    window_.boxes.AnswerToQuestions = run.Declines ? mrNo : mrYes;
    seen_.clear();
    QTest::mouseClick(ButtonFor(kind), Qt::LeftButton);
    for (const MessageBoxRequest& box : window_.boxes.Boxes)
        run.Shown.append({box.Text, box.Type});

    QStringList problems;
    const bool pullArmed = run.Faults.Link == LinkFault::Pulled && run.Clean.Requests > 0;
    // The programmer lets go of the line only once the tool has its last reply,
    // which may be after the operation has ended.
    if (pullArmed && !QTest::qWaitFor([&programmer] { return programmer.terminalClosed(); }, 3000))
        problems.append(QStringLiteral("the cable was never pulled"));
    run.Injected = programmer.counters().FaultsInjected - countersBefore.FaultsInjected;
    bench_.RestoreSocket();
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
    // A late reply to the last request is still a good while on its way.
    if (run.Faults.Link == LinkFault::Late && run.Faults.Request == run.Clean.Requests)
        return std::max(Reading, run.Faults.LateBy - std::chrono::milliseconds(900));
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
        expected.append({MsgOverwrite, mtConfirmation});
    if (!run.Declines)
        expected.append(ExpectedEnd(run.Inputs, run.Clean, run.Faults));
    if (run.Shown != expected)
        problems.append(QStringLiteral("boxes %1, expected %2").arg(Describe(run.Shown), Describe(expected)));

    for (const SeenWhileShown& seen : seen_) {
        if (!seen.Busy)
            problems.append(QStringLiteral("Busy was clear while \"%1\" was shown").arg(seen.Text));
        // Only the mismatch is shown with the chip still selected.
        const bool openExpected = seen.Text.startsWith(QStringLiteral("Несовпадение"));
        if (run.Kind != Operation::Identify && seen.PortOpen != openExpected)
            problems.append(QStringLiteral("the port was %1 while \"%2\" was shown")
                                .arg(seen.PortOpen ? QStringLiteral("open") : QStringLiteral("closed"), seen.Text));
    }
}

void SoakDriver::CheckChipImageAndFiles(const RunRecord& run, QStringList& problems)
{
    const MemoryImage& image = window_.state->image;
    const std::uint32_t chipSize = run.Inputs.Chip.ChipSize;
    const std::uint32_t covered = CoveredEnd(run.Inputs);
    const bool done = run.EndsWith(MsgDone);

    if (run.Kind == Operation::Write && done)
        Add(problems, CheckWrittenChip(run.ChipBefore, run.ChipAfter, *run.ImageBefore, covered));
    else if (run.Kind == Operation::Write && run.EndsWith(MsgNoLink))
        Add(problems, CheckPartlyWrittenChip(run.ChipBefore, run.ChipAfter, *run.ImageBefore, covered));
    else
        Add(problems, CheckUnchangedChip(run.ChipBefore, run.ChipAfter));

    if (run.Kind == Operation::Write || run.Kind == Operation::Compare) {
        // The image end stays bounded by the chip, whatever the outcome.
        Add(problems, CheckImage(image, ImageBytes(*run.ImageBefore), covered));
    } else if (run.Kind == Operation::Read && done) {
        std::vector<std::uint8_t> read = ImageBytes(*run.ImageBefore);
        std::copy(run.ChipAfter.begin(), run.ChipAfter.end(), read.begin());
        Add(problems, CheckImage(image, read, chipSize));
        Add(problems, CheckSavedChip(run.Target, run.Format, run.ChipAfter));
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
        Add(problems, CheckImage(image, ImageBytes(*run.ImageBefore), run.ImageBefore->ImageEnd));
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
    if (run.Injected < least || (faults.Aimed() && !faults.Splits() && run.Injected != 1))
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

void SoakDriver::CheckWindowAtRest(QStringList& problems) const
{
    const AppState& state = *window_.state;
    if (state.busy.Busy)
        problems.append(QStringLiteral("Busy is still set"));
    if (state.port.isOpen())
        problems.append(QStringLiteral("the port is still open"));
    if (window_.Progress()->value() != 0)
        problems.append(QStringLiteral("the progress bar stays at %1").arg(window_.Progress()->value()));
    if (window_.OperationButtonsEnabled() != model_.Buttons)
        problems.append(QStringLiteral("buttons %1, expected %2")
                            .arg(DescribeButtons(window_.OperationButtonsEnabled()), DescribeButtons(model_.Buttons)));
    if (state.file.FileReady != model_.FileReady || state.file.FileIsNew != model_.FileIsNew)
        problems.append(QStringLiteral("FileReady %1 and FileIsNew %2, expected %3 and %4")
                            .arg(state.file.FileReady)
                            .arg(state.file.FileIsNew)
                            .arg(model_.FileReady)
                            .arg(model_.FileIsNew));
}

void SoakDriver::CheckFolder(QStringList& problems) const
{
    problems.append(pool_.Differences());
}

void SoakDriver::Trace(const QString& what) const
{
    if (qEnvironmentVariableIsSet("VETLIS_SOAK_TRACE"))
        qInfo("step %d at %lld ms: %s", step_, static_cast<long long>(clock_.elapsed()), qPrintable(what));
}

void SoakDriver::Report(const QString& what, const QStringList& problems)
{
    if (problems.isEmpty())
        return;
    const QString detail = QStringLiteral("seed %1, step %2, %3: %4")
                               .arg(seed_)
                               .arg(step_)
                               .arg(what, problems.join(QStringLiteral("; ")));
    qWarning("MISMATCH %s", qPrintable(detail));
    tally_.Mismatches.append(detail);
    // Take the window and the folder as they are, so that one fault is reported once.
    pool_.Resync();
    model_.Buttons = window_.OperationButtonsEnabled();
    model_.FileReady = window_.state->file.FileReady;
    model_.FileIsNew = window_.state->file.FileIsNew;
}

} // namespace vetlis::soak
