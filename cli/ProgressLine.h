#pragma once

#include <QString>

#include <cstdint>

namespace vetlis {

// One progress line that fits columns terminal columns with one to spare, so
// that the terminal never wraps it onto a new line: the phase's label, a bar,
// and as much of the figures as there is room for.
QString ProgressLine(const QString& label, std::uint32_t position, std::uint32_t maximum, double seconds,
                     int columns);

// The width of the terminal on stderr; 80 when it cannot be told.
int TerminalColumns();

} // namespace vetlis
