#include "ImageWriters.h"

#include <algorithm>
#include <string>

namespace vetlis {

namespace {

constexpr std::uint32_t BytesPerRecord = 16;

// Every record: ':' + count, address, type, checksum (10 digits) + CR LF.
constexpr std::size_t RecordOverhead = 1 + 10 + 2;

// Appends one record with its checksum and CR LF.
void PutRecord(std::string& text, std::uint8_t type, std::uint32_t address,
               const std::uint8_t* data, std::uint32_t count)
{
    std::uint8_t checksum = 0;
    text += ':';
    PutHexByte(text, static_cast<std::uint8_t>(count), checksum);
    PutHexByte(text, static_cast<std::uint8_t>(address >> 8), checksum);
    PutHexByte(text, static_cast<std::uint8_t>(address), checksum);
    PutHexByte(text, type, checksum);
    for (std::uint32_t i = 0; i < count; ++i)
        PutHexByte(text, data[i], checksum);
    PutHexByte(text, static_cast<std::uint8_t>(-checksum), checksum);
    text += "\r\n";
}

} // namespace

void PutHexByte(std::string& line, std::uint8_t value, std::uint8_t& checksum)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    line += digits[value >> 4];
    line += digits[value & 0x0F];
    checksum = static_cast<std::uint8_t>(checksum + value);
}

bool WriteHexFile(std::FILE* file, const MemoryImage& image, std::uint32_t count)
{
    if (count > ImageCapacity)
        return false;
    // Records of 16 data bytes at 0, 16, 32 ...; only the last may be shorter.
    // Every address fits the records' 16-bit address field.
    const std::size_t records = (count + BytesPerRecord - 1) / BytesPerRecord;
    std::string text;
    text.reserve(records * RecordOverhead + 2 * std::size_t{count} + RecordOverhead);
    for (std::uint32_t address = 0; address < count; address += BytesPerRecord)
        PutRecord(text, 0x00, address, image.Image.data() + address,
                  std::min(BytesPerRecord, count - address));
    PutRecord(text, 0x01, 0, nullptr, 0); // ":00000001FF"

    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fflush(file) == 0 && written && !std::ferror(file);
}

} // namespace vetlis
