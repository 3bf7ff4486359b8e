#pragma once

// Helpers shared by the image tests, Qt-free: images to start from, and bytes
// held in std::string.

#include "image/HexReader.h"
#include "image/MemoryImage.h"

#include <cstdint>
#include <memory>
#include <random>
#include <span>
#include <string>
#include <string_view>

namespace vetlis::test {

// A fresh image, as every load starts: all 0xFF, ImageEnd 0.
inline std::unique_ptr<MemoryImage> ErasedImage()
{
    auto image = std::make_unique<MemoryImage>();
    image->FillForLoad();
    return image;
}

// An image of pseudo-random bytes (repeatable for a seed), ImageEnd 0.
inline std::unique_ptr<MemoryImage> RandomImage(std::uint32_t seed)
{
    auto image = std::make_unique<MemoryImage>();
    std::mt19937 random(seed);
    for (auto& byte : image->Image)
        byte = static_cast<std::uint8_t>(random());
    return image;
}

inline std::span<const std::uint8_t> ByteSpan(std::string_view data)
{
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

inline std::string ImageSlice(const MemoryImage& image, std::uint32_t from, std::uint32_t count)
{
    return std::string(reinterpret_cast<const char*>(image.Image.data()) + from, count);
}

inline HexLoadResult LoadHexString(std::string_view text, MemoryImage& image)
{
    image.FillForLoad();
    return LoadHexFile(ByteSpan(text), image);
}

} // namespace vetlis::test
