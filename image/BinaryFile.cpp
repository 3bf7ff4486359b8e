#include "FileChoice.h"
#include "ImageWriters.h"

#include <algorithm>

namespace vetlis {

void LoadBinaryFile(std::span<const std::uint8_t> bytes, MemoryImage& image)
{
    // A longer file is cut to the image's size without a word.
    const std::size_t count = std::min<std::size_t>(bytes.size(), ImageCapacity);
    std::copy_n(bytes.begin(), count, image.Image.begin());
    image.ImageEnd = static_cast<std::uint32_t>(count);
}

bool WriteBinaryFile(std::FILE* file, const MemoryImage& image, std::uint32_t count)
{
    if (count > ImageCapacity)
        return false;
    const bool written = std::fwrite(image.Image.data(), 1, count, file) == count;
    return std::fflush(file) == 0 && written && !std::ferror(file);
}

} // namespace vetlis
