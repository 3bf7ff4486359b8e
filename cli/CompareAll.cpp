/*
 * Compares an image with a chip's contents byte by byte and shows the result through the
 * OperationUi. CompareEveryByte reads the chip into an image of its own, then hands both byte
 * ranges to DifferenceReport, whose empty text means they agree. The report needs neither chip nor
 * ui, as it works on two spans alone.
 */
#include "CompareAll.h"

#include "chip/Messages.h"

#include <algorithm>
#include <memory>

namespace vetlis {

namespace {

constexpr int ListedDifferences = 16;

} // namespace

QString DifferenceReport(std::span<const std::uint8_t> expected, std::span<const std::uint8_t> received)
{
    const std::size_t end = std::min(expected.size(), received.size());
    QString listed;
    std::size_t count = 0;
    std::size_t first = 0;
    for (std::size_t address = 0; address < end; ++address) {
        if (expected[address] == received[address])
            continue;
        if (count == 0)
            first = address;
        // Only the listing stops at 16 lines; the count runs on to the end, so 20 differences give
        // the heading "20 bytes differ; the first 16:".
        if (count < ListedDifferences)
            listed += QString::asprintf("  0x%04x: expected 0x%02x, received 0x%02x\n", unsigned(address),
                                        expected[address], received[address]);
        ++count;
    }
    if (count == 0)
        return {};
    const QString heading = count > ListedDifferences
        ? QStringLiteral("%1 bytes differ; the first %2:\n").arg(count).arg(ListedDifferences)
        : QStringLiteral("%1 %2:\n").arg(count).arg(count == 1 ? QStringLiteral("byte differs") : QStringLiteral("bytes differ"));
    // first is meaningful here because count is above zero; chopped(1) drops the newline of the
    // last listed line.
    return MismatchMessage(std::uint32_t(first), expected[first], received[first]) + QLatin1Char('\n') + heading
        + listed.chopped(1);
}

Outcome CompareEveryByte(Programmer& programmer, const ChipParameters& chip, MemoryImage& image,
                         OperationUi& ui)
{
    const std::uint32_t end = std::min(image.ImageEnd, chip.ChipSize);
    auto contents = std::make_unique<MemoryImage>();
    const Outcome read = ReadChipContents(programmer, chip, *contents, ui);
    // Without a complete read there is nothing to compare, so its outcome goes back unchanged.
    if (read != Outcome::Done)
        return read;
    const QString report = DifferenceReport({image.Image.data(), end}, {contents->Image.data(), end});
    if (!report.isEmpty()) {
        ui.ShowMessage(report, MessageType::Error);
        return Outcome::Failed;
    }
    ui.ShowMessage(MsgDone, MessageType::Information);
    return Outcome::Done;
}

} // namespace vetlis
