#pragma once

#include <QByteArray>

#include <cstdint>
#include <span>

namespace vetlis::soak {

// Intel HEX text for the soak's images. It is written here, not with the tool's
// own writer, so that a fault of that writer cannot hide itself in the images.
class HexText {
public:
    static constexpr std::uint8_t Data = 0x00;
    static constexpr std::uint8_t EndOfFile = 0x01;
    static constexpr std::uint8_t ExtendedSegment = 0x02;
    static constexpr std::uint8_t ExtendedLinear = 0x04;
    static constexpr std::uint8_t StartLinear = 0x05;

    HexText(bool lowerCaseDigits, bool bareLineFeeds)
        : lowerCase_(lowerCaseDigits), bareLineFeeds_(bareLineFeeds)
    {
    }

    void Record(std::uint8_t type, std::uint16_t address, std::span<const std::uint8_t> data);
    // A record of type 02 or 04 with its 16-bit value.
    void AddressRecord(std::uint8_t type, std::uint16_t value);
    // The end-of-file record, then the whole text.
    QByteArray Finish();
    // The lines written so far, one to a record.
    int Lines() const { return lines_; }

private:
    void PutByte(std::uint8_t value, std::uint8_t& sum);

    bool lowerCase_;
    bool bareLineFeeds_;
    QByteArray text_;
    int lines_ = 0;
};

} // namespace vetlis::soak
