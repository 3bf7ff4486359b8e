#pragma once

namespace vetlis::platform {

enum class Stream { Input, Output, Error };

// A person at a terminal, not a file or a pipe, is on the stream.
bool IsTerminal(Stream stream);
// The width of the terminal standard error is shown on; 0 when it cannot be told.
int TerminalWidth();

} // namespace vetlis::platform
