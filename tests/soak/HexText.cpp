/*
 * Builds Intel HEX text record by record, each a line of hex digits closed by a checksum.
 */
#include "HexText.h"

namespace vetlis::soak {

void HexText::PutByte(std::uint8_t value, std::uint8_t& sum)
{
    const char* digits = lowerCase_ ? "0123456789abcdef" : "0123456789ABCDEF";
    text_.append(digits[value >> 4]);
    text_.append(digits[value & 0x0F]);
    sum = static_cast<std::uint8_t>(sum + value);
}

void HexText::Record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data)
{
    std::uint8_t sum = 0;
    text_.append(':');
    // The count is one byte, so data may hold at most 255 bytes.
    PutByte(static_cast<std::uint8_t>(data.size()), sum);
    PutByte(static_cast<std::uint8_t>(address >> 8), sum);
    PutByte(static_cast<std::uint8_t>(address & 0xFF), sum);
    PutByte(type, sum);
    for (const std::uint8_t byte : data)
        PutByte(byte, sum);
    std::uint8_t unused = 0;
    // The checksum brings the sum of the record's bytes to 0 modulo 256: the end-of-file record
    // sums to 1, so it ends in FF. A sum of 0 gives 0x100, cut to 00.
    PutByte(static_cast<std::uint8_t>(0x100 - sum), unused);
    text_.append(bareLineFeeds_ ? "\n" : "\r\n");
    ++lines_;
}

void HexText::AddressRecord(std::uint8_t type, std::uint16_t value)
{
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
    Record(type, 0, bytes);
}

QByteArray HexText::Finish()
{
    Record(EndOfFile, 0, {});
    return text_;
}

} // namespace vetlis::soak
