#pragma once

#include "MemoryImage.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vetlis {

// Results of ParseHexLine.
constexpr int HexLineGood = 0;
constexpr int HexErrorNoColon = 1;
constexpr int HexErrorBadDigit = 2;
constexpr int HexErrorChecksum = 3;
constexpr int HexErrorRecordType = 4;
constexpr int HexEndOfFile = 16;

// 0..15 for a hex digit of either case, 16 for anything else.
int HexDigit(char c);

// Two digits from line at pos (pos advances by two): 0..255, or 256 when a digit
// is missing or not a hex digit.
int HexByte(std::string_view line, std::size_t& pos);

// The address base set by type 02 / 04 records; data records add it to their own address.
struct HexAddressBase {
    std::uint32_t Base = 0;
};

// Checks one record (the significant characters of one line, from the ':') and
// applies it to the image. Returns one of the results above.
int ParseHexLine(std::string_view line, MemoryImage& image, HexAddressBase& base);

struct HexLoadResult {
    int Result = HexEndOfFile;   // HexEndOfFile on success, else the error number
    int Line = 0;                // line of the error, counted as an editor counts
    bool ok() const { return Result == HexEndOfFile; }
    // "Ошибка %d в строке %d!"
    std::string Message() const;
};

// Loads a whole Intel HEX file into an image already filled by FillForLoad().
HexLoadResult LoadHexFile(std::span<const std::uint8_t> bytes, MemoryImage& image);

} // namespace vetlis
