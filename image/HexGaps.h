#pragma once

#include "MemoryImage.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

namespace vetlis {

// The addresses of the image (ImageCapacity flags) that no data record of an
// Intel HEX file reaches. loaded is the file as every load makes it, over
// 0xFF; what a load leaves at its fill is a gap, so the file is loaded once
// more over 0x00 and a gap is where the two differ.
std::vector<bool> HexGaps(std::span<const std::uint8_t> file, const MemoryImage& loaded);

// The same for a file on disk, read piece by piece as every load reads it;
// nothing when it can no longer be read.
std::optional<std::vector<bool>> HexGaps(const std::filesystem::path& file, const MemoryImage& loaded);

} // namespace vetlis
