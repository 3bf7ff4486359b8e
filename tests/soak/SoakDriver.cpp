// The schedule of the soak and the steps that only prepare an operation: the
// port, chip and format choices and a chip changed behind the tool's back.
#include "SoakDriver.h"

#include "ResidentMemory.h"

#include "chip/ChipCatalogue.h"

#include <QTest>

#include <algorithm>
#include <array>

namespace vetlis::soak {

namespace {

// Start looks the port up by the same text that the constructor puts into the window's list.
const QString ProgrammerLabel = QStringLiteral("emulated");

// The programmer is switched off and on now and then; a fresh one also keeps
// its log of requests from growing through the whole soak.
constexpr int OperationsPerPowerCycle = 25;
constexpr int ProgressEvery = 50;

// Must agree with FormatFromListIndex, which ListedFormat uses for the opposite direction.
int ListIndex(ImageFormat format)
{
    return format == ImageFormat::IntelHex ? 0 : 1;
}

} // namespace

// Members are initialised in the order the class declares them: each temporary folder has to come
// before the bench or pool that takes a path from it, and the bench before the window that takes
// its port.
SoakDriver::SoakDriver(std::uint64_t seed, std::chrono::milliseconds faultBudget)
    : seed_(seed),
      random_(seed),
      faultBudget_(faultBudget),
      bench_(portFolder_.filePath(QStringLiteral("programmer")).toStdString()),
      window_({{ProgrammerLabel, bench_.PortPath()}}),
      pool_(fileFolder_.path())
{
    // Records the window's state while a box is up, since Busy and the port may have changed by
    // the time the operation returns. The hook captures this, so the driver must stay where it was
    // built.
    window_.boxes.WhileShown = [this](const MessageBoxRequest& request) {
        seen_.append({request.Text, window_.state->busy.Busy, window_.state->port.IsOpen()});
    };
}

// Must succeed before the first Step: it starts the clock that the fault budget is measured
// against and puts the first chip in. Time spent showing the window counts towards the budget.
bool SoakDriver::Start()
{
    clock_.start();
    if (!portFolder_.isValid() || !fileFolder_.isValid() || !window_.ShowActive())
        return false;
    QComboBox* ports = window_.List("portList");
    test::Choose(ports, ports->findText(ProgrammerLabel));
    if (ports->currentText() != ProgrammerLabel)
        return false;
    ChooseChip();
    return true;
}

// More than a query: each call that allows faults moves FaultsUntilMilliseconds forward, so the
// tally ends up with the time of the last permission. A budget of 0 never allows one.
bool SoakDriver::FaultsAllowed()
{
    if (clock_.elapsed() >= faultBudget_.count())
        return false;
    tally_.FaultsUntilMilliseconds = clock_.elapsed();
    return true;
}

// The preparations run before the operation is drawn, so the operation sees all of them. Several
// can happen in one step.
void SoakDriver::Step()
{
    ++step_;
    // Without a ready file the choice is forced, and the short circuit then takes no draw from the
    // random sequence.
    if (!model_.FileReady || random_.Chance(16))
        ChooseAFile();
    if (random_.Chance(8))
        ChooseChip();
    // This comes after the file choice, so an operation can run with a listed format other than
    // the one its file was loaded in.
    if (random_.Chance(10))
        ChooseFormat(random_.Chance(50) ? ImageFormat::IntelHex : ImageFormat::PlainBinary);
    if (random_.Chance(6))
        DisturbChip();

    const Operation kind = DrawOperation();
    if ((kind == Operation::Write || kind == Operation::Compare) && model_.FileIsNew) {
        // The image is not the chosen file's: write and compare must not run.
        if (random_.Chance(25))
            RefusedClick(kind);
        // Leaves before the counting below, so a refused or skipped write or compare triggers no
        // power cycle or progress line.
        return;
    }
    Run(kind);

    const int done = tally_.Operations();
    // Taken once the count reaches 100, for comparison with the figure from Finish. A 0 in either
    // means that the memory could not be read.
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

// The weights follow the order of the enumerators, because the drawn index is cast straight to
// Operation: Identify 20, Write 30, Compare 25, Read 25.
Operation SoakDriver::DrawOperation()
{
    static constexpr std::array<int, 4> Weights{20, 30, 25, 25};
    return static_cast<Operation>(random_.Weighted(Weights));
}

QPushButton* SoakDriver::ButtonFor(Operation kind) const
{
    switch (kind) {
    case Operation::Identify: return window_.Button("identifyButton");
    case Operation::Write: return window_.Button("writeButton");
    case Operation::Compare: return window_.Button("compareButton");
    case Operation::Read: return window_.Button("readButton");
    }
    return nullptr;
}

ImageFormat SoakDriver::ListedFormat() const
{
    return FormatFromListIndex(window_.List("formatList")->currentIndex());
}

void SoakDriver::ChooseFormat(ImageFormat format)
{
    QComboBox* formats = window_.List("formatList");
    if (formats->currentIndex() != ListIndex(format))
        test::Choose(formats, ListIndex(format));
    // Read back after choosing, so a list that refuses the choice becomes a mismatch.
    if (formats->currentIndex() != ListIndex(format))
        Report(QStringLiteral("format choice"), {QStringLiteral("the format list does not take the choice")});
}

void SoakDriver::ChooseChip()
{
    const int family = random_.Below(3);
    const std::span<const ChipEntry> sizes = ChipSizes(family);
    // Small chips mostly, so that the soak stays fast; now and then a big one.
    std::vector<int> weights;
    // The weights run 48, 24, 12, 6, 3, 1 and then stay at 1; without the lower bound a seventh
    // size would get 48 >> 6 = 0 and never be drawn.
    for (std::size_t i = 0; i < sizes.size(); ++i)
        weights.push_back(std::max(1, 48 >> i));
    const int size = static_cast<int>(random_.Weighted(weights));
    const ChipEntry& entry = sizes[static_cast<std::size_t>(size)];

    // The family goes first because size is an index into that family's own sizes.
    test::Choose(window_.List("familyList"), family);
    test::Choose(window_.List("sizeList"), size);
    const ChipParameters& chosen = window_.state->chip;
    const ChipFamily& expected = ChipFamilies()[static_cast<std::size_t>(family)];
    // The commands are expected from the family, while size, page and address mode come from the
    // size entry.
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
    // Half the draws keep the old chip's bytes, whose number may differ from entry.Size; a quarter
    // pass an empty vector and a quarter fresh random bytes.
    switch (random_.Below(4)) {
    case 0:
    case 1: contents = bench_.Programmer().contents(); break;
    case 2: break;
    default: contents = random_.Bytes(entry.Size); break;
    }
    bench_.InsertChip({entry.FamilyCode, entry.Size, entry.PageSize}, contents);
    ++tally_.Steps[QStringLiteral("chip choices")];
}

// Changes the emulated chip only. The window is not told, so a later compare has to find the
// difference by reading the chip.
void SoakDriver::DisturbChip()
{
    std::vector<std::uint8_t> contents = bench_.Programmer().contents();
    // Keeps the changed byte inside both the image and the chip, where a compare looks. With
    // nothing covered, the whole chip is refilled instead.
    const std::uint32_t covered = std::min<std::uint32_t>(window_.state->image.ImageEnd, static_cast<std::uint32_t>(contents.size()));
    if (covered > 0 && random_.Chance(70)) {
        // Drawing the mask from 1 to 255 guarantees a different byte: 0x5A with mask 0xFF becomes
        // 0xA5, while a mask of 0 would change nothing.
        contents[static_cast<std::size_t>(random_.Below(static_cast<int>(covered)))] ^= static_cast<std::uint8_t>(random_.Between(1, 255));
        ++tally_.Steps[QStringLiteral("one chip byte changed behind the tool's back")];
    } else {
        contents = random_.Bytes(contents.size());
        ++tally_.Steps[QStringLiteral("chip filled with other bytes")];
    }
    bench_.Programmer().setContents(contents);
}

// Collects every deviation instead of stopping at the first. The expected buttons and file flags
// come from model_, so the caller must bring the model up to date before calling.
void SoakDriver::CheckWindowAtRest(QStringList& problems) const
{
    const AppState& state = *window_.state;
    if (state.busy.Busy)
        problems.append(QStringLiteral("Busy is still set"));
    if (state.port.IsOpen())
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
    // Only the presence of the variable counts; an empty value also turns the trace on.
    if (qEnvironmentVariableIsSet("VETLIS_SOAK_TRACE"))
        qInfo("step %d at %lld ms: %s", step_, static_cast<long long>(clock_.elapsed()), qPrintable(what));
}

// Does nothing for an empty list, so callers can pass their problems on unconditionally. The text
// carries seed and step, which are needed to find the same point in a repeated run.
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
