/*
 * Turns a full read of the chip into a verdict: one pass over the bytes collects the runs that are
 * not 0xFF, and the text made from them is shown as an error or, when empty, gives way to the
 * success message.
 */
#include "BlankCheck.h"

#include "chip/Messages.h"

#include <memory>

namespace vetlis {

namespace {

constexpr std::uint8_t Erased = 0xFF;
// The runs named one by one; past them only their number is said.
constexpr int NamedRuns = 8;

} // namespace

QString BlankReport(std::span<const std::uint8_t> contents)
{
    std::size_t count = 0;
    int runs = 0;
    QStringList named;
    for (std::size_t address = 0; address < contents.size();) {
        if (contents[address] == Erased) {
            ++address;
            continue;
        }
        const std::size_t start = address;
        while (address < contents.size() && contents[address] != Erased)
            ++address;
        // The address now stands one past the run, so 0x10 to 0x1f counts 16 bytes and prints
        // address - 1 as its last.
        count += address - start;
        if (runs++ < NamedRuns)
            named.append(address - start == 1 ? QString::asprintf("0x%04zx", start)
                                              : QString::asprintf("0x%04zx-0x%04zx", start, address - 1));
    }
    if (count == 0)
        return {};
    QString where = named.join(QStringLiteral(", "));
    // Eleven runs name eight and add "and 3 more places".
    if (runs > NamedRuns)
        where += QStringLiteral(" and %1 more places").arg(runs - NamedRuns);
    return QStringLiteral("not blank: %1 of %2 bytes are not 0xff, at %3")
        .arg(count)
        .arg(contents.size())
        .arg(where);
}

Outcome CheckBlank(Programmer& programmer, const ChipParameters& chip, OperationUi& ui)
{
    auto contents = std::make_unique<MemoryImage>();
    // A failed read has already shown its message; a good one shows none, which leaves the closing
    // message to this function.
    const Outcome read = ReadChipContents(programmer, chip, *contents, ui);
    if (read != Outcome::Done)
        return read;
    if (const QString report = BlankReport({contents->Image.data(), chip.ChipSize}); !report.isEmpty()) {
        ui.ShowMessage(report, MessageType::Error);
        return Outcome::Failed;
    }
    ui.ShowMessage(MsgDone, MessageType::Information);
    return Outcome::Done;
}

} // namespace vetlis
