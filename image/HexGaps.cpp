/*
 * Finds the image bytes an Intel HEX file leaves unwritten, by loading it again over zeros and
 * comparing with the caller's load over 0xFF. A written byte comes out equal in both, even a
 * written 0xFF; an unwritten one stays 0x00 here and 0xFF there.
 */
#include "HexGaps.h"

#include "FileChoice.h"
#include "FileIo.h"
#include "HexReader.h"

#include <cstdio>
#include <memory>

namespace vetlis {

namespace {

std::unique_ptr<MemoryImage> OverZero()
{
    auto image = std::make_unique<MemoryImage>();
    image->Image.fill(0x00);
    return image;
}

std::vector<bool> Differing(const MemoryImage& overErased, const MemoryImage& overZero)
{
    std::vector<bool> gaps(ImageCapacity);
    for (std::size_t i = 0; i < ImageCapacity; ++i)
        gaps[i] = overErased.Image[i] != overZero.Image[i];
    return gaps;
}

} // namespace

std::vector<bool> HexGaps(std::span<const std::uint8_t> file, const MemoryImage& loaded)
{
    const auto overZero = OverZero();
    LoadHexFile(file, *overZero);
    return Differing(loaded, *overZero);
}

std::optional<std::vector<bool>> HexGaps(const std::filesystem::path& file, const MemoryImage& loaded)
{
    HeldFile held(detail::OpenFile(file, "rb"));
    if (!held.isOpen())
        return std::nullopt;
    const auto overZero = OverZero();
    HexLoader loader(*overZero);
    if (!detail::FeedHexFile(held.get(), loader))
        return std::nullopt;
    // Parses a last line that has no line end; without this its bytes would count as gaps.
    loader.Finish();
    return Differing(loaded, *overZero);
}

} // namespace vetlis
