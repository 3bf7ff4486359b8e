#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <span>

namespace vetlis {

// "01 A2 FF": bytes as the buffer window copies them and shows them in lists.
QString HexText(std::span<const std::uint8_t> bytes);

// Bytes typed or pasted as hex: pairs of digits in either case, with or
// without spaces, commas or "0x" before each ("01a2ff", "01 A2 FF",
// "0x01, 0xA2"). Nothing for any other text, or an odd digit left over.
std::optional<QByteArray> ParseHexText(const QString& text);

// An address as a person types it: hex, with or without "0x" or "h".
std::optional<std::uint32_t> ParseAddress(const QString& text);

} // namespace vetlis
