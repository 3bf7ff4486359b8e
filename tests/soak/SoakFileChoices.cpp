// The file choices of the soak: new images, existing files and new targets
// through "Выбрать", each checked against what its load must give.
#include "SoakDriver.h"

#include "RunChecks.h"

#include <array>
#include <memory>

namespace vetlis::soak {

// Draws one of four kinds with weights that add up to 100: 35 a new binary image, 32 a new Intel
// HEX image, 13 an existing file, 20 a new target. A draw of an existing file with none to pick
// falls through to a new target.
void SoakDriver::ChooseAFile()
{
    static constexpr std::array<int, 4> Weights{35, 32, 13, 20};
    const std::size_t kind = random_.Weighted(Weights);
    const std::uint32_t chipSize = window_.state->chip.ChipSize;
    // Pick leaves out the held target, so a pool with a held target needs a second entry. With one
    // entry and a target held, 1 > 1 is false and a new target is made instead.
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
        // An Intel HEX file chosen as plain binary is named first; the soak
        // answers no, and the file loads as the list says.
        const bool readsAsHex = entry.AsHex && entry.AsHex->Error.isEmpty();
        // The question is expected only when HEX text that loads without error is chosen as plain
        // binary; text whose HEX load fails is expected to load without one.
        ChooseExistingFile(name, hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary, expected,
                           hex ? QStringLiteral("existing file as Intel HEX") : QStringLiteral("existing file as plain binary"),
                           !hex && readsAsHex);
    } else {
        ChooseNewTarget();
    }
    // Pruned last, when the model already has the new choice, so that the file just chosen is
    // among those kept.
    pool_.Prune({model_.ChosenName, model_.HeldTarget});
}

// Makes the choice in the window, then gathers every difference from expected into one report
// instead of stopping at the first.
void SoakDriver::ChooseExistingFile(const QString& name, ImageFormat format, const ExpectedImage& expected,
                                    const QString& kind, bool asksAboutHex)
{
    // The format is set first because the load goes by what the list says at that moment.
    ChooseFormat(format);
    const int requestsBefore = bench_.Programmer().counters().Requests;
    window_.boxes.Boxes.clear();
    window_.boxes.AnswerToQuestions = BoxAnswer::No;
    window_.ChooseFile(name);
    // The model follows the expected outcome, not the boxes shown, so a wrong load cannot bend the
    // model to fit it.
    if (expected.Error.isEmpty())
        model_.Loaded(name);
    else
        model_.LoadFailed(name);

    QStringList problems;
    // The first line of each box: an Intel HEX error's second says what was
    // found, which the reader's own tests check.
    QStringList boxes;
    bool explained = true;
    for (const auto& box : window_.boxes.Boxes) {
        boxes.append(box.Text.section(QLatin1Char('\n'), 0, 0));
        if (box.Kind == BoxKind::Error && box.Text.section(QLatin1Char('\n'), 1).isEmpty())
            explained = false;
    }
    QStringList expectedBoxes;
    // Only the opening of the question is checked: a box that starts that way is copied into the
    // expected list and so matches itself. Otherwise the description stands in, which makes the
    // lists differ and reads well in the report. With no box at all, value(0) gives an empty
    // string.
    if (asksAboutHex)
        expectedBoxes.append(boxes.value(0).startsWith(QStringLiteral("Файл записан в формате Intel HEX"))
                                 ? boxes.value(0)
                                 : QStringLiteral("the question whether to load it as Intel HEX"));
    if (!expected.Error.isEmpty())
        expectedBoxes.append(expected.Error);
    if (!explained)
        problems.append(QStringLiteral("an Intel HEX error without the line that says what was found"));
    // The lists must agree in number and order, so a missing, extra or swapped box is a problem.
    if (boxes != expectedBoxes)
        problems.append(QStringLiteral("boxes [\"%1\"], expected [\"%2\"]")
                            .arg(boxes.join(QStringLiteral("\", \"")), expectedBoxes.join(QStringLiteral("\", \""))));
    // The chosen name must show even when the load failed.
    if (window_.FileNameLine()->text() != name)
        problems.append(QStringLiteral("the window shows the name \"%1\"").arg(window_.FileNameLine()->text()));
    AddProblem(problems, CheckImage(window_.state->image, expected.Bytes, expected.End));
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
    // Copied before the click, since naming a new target must leave both the image's bytes and its
    // end mark as they were.
    const auto imageBefore = std::make_unique<MemoryImage>(window_.state->image);
    window_.boxes.Boxes.clear();
    window_.ChooseFile(name);
    // The pool must know of the new empty file before CheckFolder runs, or the file would count as
    // a difference.
    pool_.RememberCreated(name);
    model_.NewTarget(name);

    QStringList problems;
    if (!window_.boxes.Boxes.isEmpty())
        problems.append(QStringLiteral("a box: \"%1\"").arg(window_.boxes.Boxes.first().Text));
    if (window_.FileNameLine()->text() != name)
        problems.append(QStringLiteral("the window shows the name \"%1\"").arg(window_.FileNameLine()->text()));
    AddProblem(problems, CheckImage(window_.state->image, ImageBytes(*imageBefore), imageBefore->ImageEnd));
    CheckWindowAtRest(problems);
    CheckFolder(problems);
    Trace(QStringLiteral("file choice (new target) of %1").arg(name));
    ++tally_.FileChoices[QStringLiteral("new target")];
    Report(QStringLiteral("file choice (new target) of %1").arg(name), problems);
}

} // namespace vetlis::soak
