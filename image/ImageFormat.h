#pragma once

#include <string_view>

namespace vetlis {

enum class ImageFormat { IntelHex, PlainBinary };

// The window's format list: index 0 is Intel HEX, any other index plain binary.
constexpr ImageFormat FormatFromListIndex(int index)
{
    return index == 0 ? ImageFormat::IntelHex : ImageFormat::PlainBinary;
}

// The command line's guess: Intel HEX when the name ends in ".hex" in any case.
ImageFormat FormatFromFileName(std::string_view path);

} // namespace vetlis
