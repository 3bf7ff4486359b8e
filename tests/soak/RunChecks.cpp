/*
 * Compares a chip, an image or a saved file with what it must hold and words the first difference
 * found. The chip checks compare sizes first, which keeps the byte comparisons after them within
 * both vectors. A saved Intel HEX file is decoded into a fresh image before its bytes are
 * compared, while a plain binary one is compared directly. The checks keep no state, so they can
 * run in any order.
 */
#include "RunChecks.h"

#include "FilePool.h"

#include "image/HexReader.h"

#include <algorithm>
#include <memory>
#include <span>

namespace vetlis::soak {

namespace {

QString ByteProblem(const char* what, std::size_t address, std::uint8_t found, std::uint8_t expected)
{
    return QString::asprintf("%s byte at 0x%04zx is 0x%02x, 0x%02x expected", what, address, unsigned{found},
                             unsigned{expected});
}

std::optional<QString> SizeProblem(const ChipBytes& before, const ChipBytes& after)
{
    if (before.size() == after.size())
        return std::nullopt;
    return QStringLiteral("the chip holds %1 bytes, %2 before").arg(after.size()).arg(before.size());
}

} // namespace

// With end 3 and a chip of 8 bytes, addresses 0 to 2 are held against the image and 3 to 7 against
// the earlier contents. An end beyond the chip does no harm here, as the loop stops at the chip's
// size.
std::optional<QString> CheckWrittenChip(const ChipBytes& before, const ChipBytes& after, const MemoryImage& image,
                                        std::uint32_t end)
{
    if (auto problem = SizeProblem(before, after))
        return problem;
    for (std::size_t address = 0; address < after.size(); ++address) {
        const std::uint8_t expected = address < end ? image.Image[address] : before[address];
        if (after[address] != expected)
            return ByteProblem("chip", address, after[address], expected);
    }
    return std::nullopt;
}

std::optional<QString> CheckPartlyWrittenChip(const ChipBytes& before, const ChipBytes& after,
                                              const MemoryImage& image, std::uint32_t end)
{
    if (auto problem = SizeProblem(before, after))
        return problem;
    // Finds the longest prefix that equals the image, which may reach past the real stopping point
    // where old and new bytes agree. Before 1 2 3 4, image 9 2 8 7, stopped after one byte: the
    // chip holds 9 2 3 4, the prefix counts 2, and 3 4 still match the old contents. Both no
    // progress and a complete write pass.
    std::size_t written = 0;
    // The loop checks only end, so end must not exceed the chip's size.
    while (written < end && after[written] == image.Image[written])
        ++written;
    for (std::size_t address = written; address < after.size(); ++address)
        if (after[address] != before[address])
            return ByteProblem("chip (neither written nor as before)", address, after[address], before[address]);
    return std::nullopt;
}

std::optional<QString> CheckUnchangedChip(const ChipBytes& before, const ChipBytes& after)
{
    if (auto problem = SizeProblem(before, after))
        return problem;
    const auto differing = std::mismatch(before.begin(), before.end(), after.begin());
    if (differing.first == before.end())
        return std::nullopt;
    return ByteProblem("changed chip", static_cast<std::size_t>(differing.first - before.begin()), *differing.second,
                       *differing.first);
}

std::optional<QString> CheckImage(const MemoryImage& actual, const std::vector<std::uint8_t>& expectedBytes,
                                  std::uint32_t expectedEnd)
{
    if (actual.ImageEnd != expectedEnd)
        return QStringLiteral("ImageEnd is %1, %2 expected").arg(actual.ImageEnd).arg(expectedEnd);
    // The whole expected image is compared, including the bytes past the end mark, so a stray
    // write there is found too. expectedBytes must not be longer than the image.
    const auto differing = std::mismatch(expectedBytes.begin(), expectedBytes.end(), actual.Image.begin());
    if (differing.first == expectedBytes.end())
        return std::nullopt;
    return ByteProblem("image", static_cast<std::size_t>(differing.first - expectedBytes.begin()),
                       *differing.second, *differing.first);
}

std::optional<QString> CheckSavedChip(const QString& target, ImageFormat format, const ChipBytes& chip)
{
    const std::optional<QByteArray> contents = FileContents(target);
    if (!contents)
        return QStringLiteral("the target %1 cannot be read").arg(target);
    // The span only borrows the bytes, so contents has to outlive it.
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(contents->constData()),
                                              static_cast<std::size_t>(contents->size()));
    if (format == ImageFormat::PlainBinary) {
        // The size test comes first because std::equal would otherwise read past the end of a
        // shorter chip.
        if (bytes.size() != chip.size() || !std::equal(bytes.begin(), bytes.end(), chip.begin()))
            return QStringLiteral("the target holds %1 bytes that are not the chip's %2").arg(bytes.size()).arg(chip.size());
        return std::nullopt;
    }
    auto decoded = std::make_unique<MemoryImage>();
    decoded->FillForLoad();
    const HexLoadResult result = LoadHexFile(bytes, *decoded);
    if (!result.ok())
        return QStringLiteral("the Intel HEX target does not load: %1").arg(QString::fromStdString(result.Message()));
    // Tested before the bytes, so a target whose last records are missing is reported by its
    // length.
    if (decoded->ImageEnd != chip.size())
        return QStringLiteral("the Intel HEX target ends at %1, not at the chip's %2").arg(decoded->ImageEnd).arg(chip.size());
    // The chip is the first range, so in the report below the second iterator is the byte found
    // and the first the byte expected.
    const auto differing = std::mismatch(chip.begin(), chip.end(), decoded->Image.begin());
    if (differing.first != chip.end())
        return ByteProblem("saved Intel HEX", static_cast<std::size_t>(differing.first - chip.begin()),
                           *differing.second, *differing.first);
    return std::nullopt;
}

} // namespace vetlis::soak
