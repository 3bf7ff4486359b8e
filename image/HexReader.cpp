#include "HexReader.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace vetlis {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return 16;
}

int HexByte(std::string_view line, std::size_t& pos)
{
    const std::size_t at = pos;
    pos += 2;
    if (at >= line.size() || line.size() - at < 2)
        return 256;
    const int high = HexDigit(line[at]);
    const int low = HexDigit(line[at + 1]);
    if (high > 15 || low > 15)
        return 256;
    return high * 16 + low;
}

int ParseHexLine(std::string_view line, MemoryImage& image, HexAddressBase& base)
{
    if (line.empty() || line[0] != ':')
        return HexErrorNoColon;

    std::size_t pos = 1;
    std::uint8_t sum = 0;
    int field[4]; // count, address high, address low, type
    for (int& value : field) {
        value = HexByte(line, pos);
        if (value > 255)
            return HexErrorBadDigit;
        sum = static_cast<std::uint8_t>(sum + value);
    }
    const int count = field[0];
    const std::uint32_t address = static_cast<std::uint32_t>(field[1] * 256 + field[2]);
    const int type = field[3];

    // The data stay here until the whole record has passed its checks.
    std::array<std::uint8_t, 255> data;
    for (int i = 0; i < count; ++i) {
        const int value = HexByte(line, pos);
        if (value > 255)
            return HexErrorBadDigit;
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        sum = static_cast<std::uint8_t>(sum + value);
    }
    const int checksum = HexByte(line, pos);
    if (checksum > 255)
        return HexErrorBadDigit;
    sum = static_cast<std::uint8_t>(sum + checksum);
    if (sum != 0)
        return HexErrorChecksum;

    switch (type) {
    case 0x00: {
        // 64-bit so that a high linear base plus a high address cannot wrap.
        const std::uint64_t start = std::uint64_t{base.Base} + address;
        const std::uint64_t end = start + static_cast<std::uint64_t>(count);
        if (start < ImageCapacity) {
            const auto stored = static_cast<std::size_t>(std::min<std::uint64_t>(end, ImageCapacity) - start);
            std::copy_n(data.begin(), stored, image.Image.begin() + static_cast<std::ptrdiff_t>(start));
        }
        // The end mark is 32 bits wide; a record ending beyond it pins it at the top.
        const std::uint32_t end32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(end, UINT32_MAX));
        image.ImageEnd = std::max(image.ImageEnd, end32);
        return HexLineGood;
    }
    case 0x01:
        return HexEndOfFile;
    case 0x02:
    case 0x04: {
        if (count != 2)
            return HexErrorRecordType;
        const std::uint32_t value = static_cast<std::uint32_t>(data[0]) * 256 + data[1];
        base.Base = type == 0x02 ? value * 16 : value * 65536;
        return HexLineGood;
    }
    case 0x03:
    case 0x05:
        return HexLineGood;
    default:
        return HexErrorRecordType;
    }
}

std::string HexLoadResult::Message() const
{
    char text[64];
    std::snprintf(text, sizeof text, "Ошибка %d в строке %d!", Result, Line);
    return text;
}

HexLoadResult LoadHexFile(std::span<const std::uint8_t> bytes, MemoryImage& image)
{
    // The significant characters of the line being read. Characters beyond the
    // longest possible record come after any checksum and are never looked at.
    std::array<char, HexMaxRecordChars> line;
    std::size_t length = 0; // 0 for a blank line so far
    int lineNumber = 1;
    HexAddressBase base;

    // Parses the finished line; a blank line is skipped but still counted.
    auto endLine = [&]() -> int {
        int result = HexLineGood;
        if (length > 0)
            result = ParseHexLine(std::string_view(line.data(), length), image, base);
        if (result == HexLineGood)
            ++lineNumber;
        length = 0;
        return result;
    };

    const std::size_t size = bytes.size();
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t b = bytes[i];
        if (b >= '0') {
            if (length < line.size())
                line[length++] = static_cast<char>(b);
        } else if (b == '\r' || b == '\n') {
            if (b == '\r' && i + 1 < size && bytes[i + 1] == '\n')
                ++i; // CR LF ends one line
            if (const int result = endLine(); result != HexLineGood)
                return {result, lineNumber};
        }
        // Every other byte below '0' (space, tab, '!' to '/', control characters)
        // is skipped.
    }

    // A last line without a line end.
    if (length > 0) {
        if (const int result = endLine(); result != HexLineGood)
            return {result, lineNumber};
    }
    // The bytes ran out before an end-of-file record: the error names the line
    // after the last one (line 1 for an empty file).
    return {HexErrorNoEndRecord, lineNumber};
}

} // namespace vetlis
