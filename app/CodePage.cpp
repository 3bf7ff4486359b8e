#include "CodePage.h"

#include <array>

namespace vetlis {

namespace {

// Windows-1251 from 0x80 to 0xBF; 0x98 is undefined. From 0xC0 on the code
// page is А..я in order.
constexpr std::array<char16_t, 64> Windows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0000, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
};

constexpr char16_t CyrillicCapitalA = 0x0410;

char16_t CodeOf(std::uint8_t byte, CodePage page)
{
    if (byte < 0x80 || page == CodePage::Latin1)
        return byte;
    if (byte >= 0xC0)
        return static_cast<char16_t>(CyrillicCapitalA + (byte - 0xC0));
    return Windows1251High[byte - 0x80];
}

// Bytes a text column cannot show as themselves: controls, the undefined one,
// and the invisible spaces and hyphen, which would look like gaps.
bool Shown(char16_t code)
{
    return code >= 0x20 && code != 0x7F && !(code >= 0x80 && code <= 0xA0) && code != 0xAD;
}

} // namespace

std::optional<QChar> CharOfByte(std::uint8_t byte, CodePage page)
{
    const char16_t code = CodeOf(byte, page);
    if (!Shown(code))
        return std::nullopt;
    return QChar(code);
}

std::optional<std::uint8_t> ByteOfChar(QChar character, CodePage page)
{
    const char16_t code = character.unicode();
    for (int byte = 0; byte < 256; ++byte)
        if (CodeOf(static_cast<std::uint8_t>(byte), page) == code && (code != 0 || byte == 0))
            return static_cast<std::uint8_t>(byte);
    return std::nullopt;
}

std::optional<QByteArray> EncodeText(const QString& text, CodePage page)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (const QChar character : text) {
        const std::optional<std::uint8_t> byte = ByteOfChar(character, page);
        if (!byte)
            return std::nullopt;
        bytes.append(static_cast<char>(*byte));
    }
    return bytes;
}

} // namespace vetlis
