#pragma once

#include <array>
#include <cstdint>

namespace vetlis {

constexpr std::uint32_t ImageCapacity = 65536;

// The one working copy of a chip's contents; the index is the chip address.
struct MemoryImage {
    std::array<std::uint8_t, ImageCapacity> Image{};
    // One past the last address a load filled, or ChipSize after a read.
    // May exceed ImageCapacity, by at most 255, after an Intel HEX record that
    // runs past the top of the image.
    std::uint32_t ImageEnd = 0;

    // Every load starts from an erased image.
    void FillForLoad()
    {
        Image.fill(0xFF);
        ImageEnd = 0;
    }
};

} // namespace vetlis
