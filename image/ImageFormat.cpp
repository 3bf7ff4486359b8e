/*
 * Picks the image format from the last four characters of a name.
 */
#include "ImageFormat.h"

#include <algorithm>

namespace vetlis {

ImageFormat FormatFromFileName(std::string_view path)
{
    constexpr std::string_view extension = ".hex";
    // For a shorter name the subtraction below would wrap around and substr would throw.
    if (path.size() < extension.size())
        return ImageFormat::PlainBinary;
    const std::string_view tail = path.substr(path.size() - extension.size());
    const bool hex = std::equal(tail.begin(), tail.end(), extension.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
    return hex ? ImageFormat::IntelHex : ImageFormat::PlainBinary;
}

} // namespace vetlis
