#pragma once

#include "image/ImageFormat.h"
#include "image/MemoryImage.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <vector>

namespace vetlis::soak {

using ChipBytes = std::vector<std::uint8_t>;

inline std::vector<std::uint8_t> ImageBytes(const MemoryImage& image)
{
    return {image.Image.begin(), image.Image.end()};
}

inline void AddProblem(QStringList& problems, const std::optional<QString>& problem)
{
    if (problem)
        problems.append(*problem);
}

// Each check gives what is wrong, or nothing.

// The chip after a write that ended in "OK!": the image's bytes below end, the
// rest as before.
std::optional<QString> CheckWrittenChip(const ChipBytes& before, const ChipBytes& after,
                                        const MemoryImage& image, std::uint32_t end);
// The chip after a write that lost the link: written from address 0 up to some
// point, as before from there on.
std::optional<QString> CheckPartlyWrittenChip(const ChipBytes& before, const ChipBytes& after,
                                              const MemoryImage& image, std::uint32_t end);
std::optional<QString> CheckUnchangedChip(const ChipBytes& before, const ChipBytes& after);

// The image against what it must hold: expected below its end mark and the
// given bytes from there, the end mark itself.
std::optional<QString> CheckImage(const MemoryImage& actual, const std::vector<std::uint8_t>& expectedBytes,
                                  std::uint32_t expectedEnd);

// The target of a read that ended in "OK!" holds the chip in the format chosen.
std::optional<QString> CheckSavedChip(const QString& target, ImageFormat format, const ChipBytes& chip);

} // namespace vetlis::soak
