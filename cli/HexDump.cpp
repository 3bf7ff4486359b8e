/*
 * Formats bytes as text lines with an address, a hex column and a character column; empty input
 * gives empty text.
 */
#include "HexDump.h"

namespace vetlis {

QString HexDump(std::span<const std::uint8_t> bytes)
{
    QString text;
    for (std::size_t line = 0; line < bytes.size(); line += 16) {
        QString hex;
        QString ascii;
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i - line == 8)
                hex += QLatin1Char(' ');
            if (i < bytes.size()) {
                hex += QStringLiteral("%1 ").arg(bytes[i], 2, 16, QLatin1Char('0'));
                ascii += (bytes[i] >= 0x20 && bytes[i] < 0x7F) ? QChar(bytes[i]) : QLatin1Char('.');
            } else {
                // A short last line is filled with three blanks for each absent byte, so its
                // character column stays in place.
                hex += QStringLiteral("   ");
            }
        }
        text += QStringLiteral("%1  %2 |%3|\n").arg(line, 4, 16, QLatin1Char('0')).arg(hex, ascii);
    }
    return text;
}

} // namespace vetlis
