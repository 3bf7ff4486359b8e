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
        // Only a plain 16-bit record (base 0) may reach past the image, by at
        // most 255 bytes, which are dropped. Data that a base puts at 65536 or
        // above would be lost: the record is refused.
        if (base.Base >= ImageCapacity)
            return HexErrorRecordType;
        const std::uint32_t start = base.Base + address; // below 2 * 65536
        const std::uint32_t end = start + static_cast<std::uint32_t>(count);
        if (base.Base != 0 && (start >= ImageCapacity || end > ImageCapacity))
            return HexErrorRecordType;
        if (start < ImageCapacity) {
            const std::size_t stored = std::min(end, ImageCapacity) - start;
            std::copy_n(data.begin(), stored, image.Image.begin() + static_cast<std::ptrdiff_t>(start));
        }
        image.ImageEnd = std::max(image.ImageEnd, end);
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
    char text[80];
    std::snprintf(text, sizeof text, "Ошибка %d в строке %llu!", Result, static_cast<unsigned long long>(Line));
    return text;
}

int HexLoader::EndLine()
{
    int result = HexLineGood;
    if (length_ > 0)
        result = ParseHexLine(std::string_view(line_.data(), length_), image_, base_);
    if (result == HexLineGood)
        ++lineNumber_;
    length_ = 0;
    return result;
}

bool HexLoader::Take(std::span<const std::uint8_t> piece)
{
    if (ended_)
        return false;
    for (const std::uint8_t b : piece) {
        if (b == '\n' && afterCr_) {
            afterCr_ = false; // CR LF ends one line
            continue;
        }
        afterCr_ = b == '\r';
        if (b >= '0') {
            if (length_ < line_.size())
                line_[length_++] = static_cast<char>(b);
        } else if (b == '\r' || b == '\n') {
            if (const int result = EndLine(); result != HexLineGood) {
                ended_ = HexLoadResult{result, lineNumber_};
                return false;
            }
        }
        // Every other byte below '0' (space, tab, '!' to '/', control characters)
        // is skipped.
    }
    return true;
}

HexLoadResult HexLoader::Finish()
{
    if (!ended_) {
        // A last line without a line end is parsed as any other.
        const int result = length_ > 0 ? EndLine() : HexLineGood;
        // The bytes ran out before an end-of-file record: the error names the
        // line after the last one (line 1 for an empty file).
        ended_ = HexLoadResult{result == HexLineGood ? HexErrorNoEndRecord : result, lineNumber_};
    }
    return *ended_;
}

HexLoadResult LoadHexFile(std::span<const std::uint8_t> bytes, MemoryImage& image)
{
    HexLoader loader(image);
    loader.Take(bytes);
    return loader.Finish();
}

} // namespace vetlis
