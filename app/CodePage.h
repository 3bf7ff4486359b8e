#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>

#include <cstdint>
#include <optional>

namespace vetlis {

// The code pages the buffer's text column reads bytes in: chips written on
// Russian benches carry Windows-1251 text, the rest Latin-1.
enum class CodePage { Latin1, Windows1251 };

// The character a byte stands for; nothing for a control byte or one the code
// page leaves undefined, which the view shows as a dot.
std::optional<QChar> CharOfByte(std::uint8_t byte, CodePage page);

// The byte a typed character is in the code page; nothing when it has none.
std::optional<std::uint8_t> ByteOfChar(QChar character, CodePage page);

// text in the code page; nothing when a character of it has no byte there.
std::optional<QByteArray> EncodeText(const QString& text, CodePage page);

} // namespace vetlis
