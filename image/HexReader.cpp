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

namespace {

// UTF-8's byte-order mark, which Windows Notepad puts at the start of a file it saves.
constexpr std::uint8_t ByteOrderMark[] = {0xEF, 0xBB, 0xBF};

// Where the two digits at pos fail: the character found (0 where the line ends)
// and its place in the record, from 1.
void NoteBadDigit(std::string_view line, std::size_t pos, HexProblem* problem)
{
    if (problem == nullptr)
        return;
    std::size_t at = pos;
    if (at < line.size() && HexDigit(line[at]) <= 15)
        ++at;
    problem->Found = at < line.size() ? line[at] : '\0';
    problem->Position = at + 1;
}

} // namespace

int ParseHexLine(std::string_view line, MemoryImage& image, HexAddressBase& base, HexProblem* problem)
{
    HexProblem ignored;
    HexProblem& found = problem != nullptr ? *problem : ignored;
    if (line.empty() || line[0] != ':') {
        found.Found = line.empty() ? '\0' : line[0];
        return HexErrorNoColon;
    }

    std::size_t pos = 1;
    std::uint8_t sum = 0;
    int field[4]; // count, address high, address low, type
    for (int& value : field) {
        const std::size_t at = pos;
        value = HexByte(line, pos);
        if (value > 255) {
            NoteBadDigit(line, at, &found);
            return HexErrorBadDigit;
        }
        sum = static_cast<std::uint8_t>(sum + value);
    }
    const int count = field[0];
    const std::uint32_t address = static_cast<std::uint32_t>(field[1] * 256 + field[2]);
    const int type = field[3];

    // The data stay here until the whole record has passed its checks.
    std::array<std::uint8_t, 255> data;
    for (int i = 0; i < count; ++i) {
        const std::size_t at = pos;
        const int value = HexByte(line, pos);
        if (value > 255) {
            NoteBadDigit(line, at, &found);
            return HexErrorBadDigit;
        }
        data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value);
        sum = static_cast<std::uint8_t>(sum + value);
    }
    const std::size_t checksumAt = pos;
    const int checksum = HexByte(line, pos);
    if (checksum > 255) {
        NoteBadDigit(line, checksumAt, &found);
        return HexErrorBadDigit;
    }
    const auto bytesSum = sum;
    sum = static_cast<std::uint8_t>(sum + checksum);
    if (sum != 0) {
        found.Checksum = static_cast<std::uint8_t>(checksum);
        found.Expected = static_cast<std::uint8_t>(-bytesSum);
        return HexErrorChecksum;
    }
    found.Type = type;
    found.Count = count;

    switch (type) {
    case 0x00: {
        // Only a plain 16-bit record (base 0) may reach past the image, by at
        // most 255 bytes, which are dropped. Data that a base puts at 65536 or
        // above would be lost: the record is refused.
        const std::uint64_t wanted = std::uint64_t{base.Base} + address;
        if (base.Base != 0 && (wanted >= ImageCapacity || wanted + static_cast<std::uint64_t>(count) > ImageCapacity)) {
            found.DataStart = wanted;
            found.DataEnd = wanted + static_cast<std::uint64_t>(count);
            found.Base = base.Base;
            found.BaseLine = base.Line;
            return HexErrorRecordType;
        }
        const std::uint32_t start = static_cast<std::uint32_t>(wanted); // below 2 * 65536
        const std::uint32_t end = start + static_cast<std::uint32_t>(count);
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

int HexLoader::EndLine()
{
    int result = HexLineGood;
    if (length_ > 0) {
        const std::uint32_t baseBefore = base_.Base;
        const std::uint32_t endBefore = image_.ImageEnd;
        problem_ = {};
        result = ParseHexLine(std::string_view(line_.data(), length_), image_, base_, &problem_);
        if (base_.Base != baseBefore)
            base_.Line = lineNumber_;
        if (image_.ImageEnd != endBefore)
            highestLine_ = lineNumber_;
    }
    if (result == HexLineGood)
        ++lineNumber_;
    length_ = 0;
    return result;
}

bool HexLoader::TakeByte(std::uint8_t b)
{
    if (b == '\n' && afterCr_) {
        afterCr_ = false; // CR LF ends one line
        return true;
    }
    afterCr_ = b == '\r';
    if (b >= '0') {
        if (length_ < line_.size())
            line_[length_++] = static_cast<char>(b);
    } else if (b == '\r' || b == '\n') {
        if (const int result = EndLine(); result != HexLineGood) {
            ended_ = HexLoadResult{result, lineNumber_, problem_, highestLine_};
            return false;
        }
    }
    // Every other byte below '0' (space, tab, '!' to '/', control characters)
    // is skipped.
    return true;
}

bool HexLoader::Take(std::span<const std::uint8_t> piece)
{
    if (ended_)
        return false;
    for (const std::uint8_t b : piece) {
        if (atStart_) {
            if (b == ByteOrderMark[markTaken_]) {
                if (++markTaken_ == std::size(ByteOrderMark))
                    atStart_ = false;
                continue;
            }
            // Only the start of a mark: those bytes are the file's own.
            atStart_ = false;
            for (std::size_t i = 0; i < markTaken_; ++i)
                TakeByte(ByteOrderMark[i]);
        }
        if (!TakeByte(b))
            return false;
    }
    return true;
}

HexLoadResult HexLoader::Finish()
{
    if (!ended_) {
        // A file that is nothing but the start of a mark: those bytes are its own.
        if (atStart_) {
            atStart_ = false;
            for (std::size_t i = 0; i < markTaken_; ++i)
                TakeByte(ByteOrderMark[i]);
        }
    }
    if (!ended_) {
        // A last line without a line end is parsed as any other.
        const int result = length_ > 0 ? EndLine() : HexLineGood;
        // The bytes ran out before an end-of-file record: the error names the
        // line after the last one (line 1 for an empty file).
        if (result == HexLineGood) {
            HexProblem missing;
            missing.EndMissing = true;
            ended_ = HexLoadResult{HexErrorNoEndRecord, lineNumber_, missing, highestLine_};
        } else {
            ended_ = HexLoadResult{result, lineNumber_, problem_, highestLine_};
        }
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
