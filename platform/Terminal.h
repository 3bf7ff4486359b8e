#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vetlis::platform {

enum class Stream { Input, Output, Error };

// A person at a terminal, not a file or a pipe, is on the stream.
bool IsTerminal(Stream stream);
// The width of the terminal standard error is shown on; 0 when it cannot be told.
int TerminalWidth();

// Writes UTF-8 text to standard output or error whole and at once. A Windows
// console gets it as its own wide characters, whatever its code page and
// however the C library would split it, and a console that does not act on
// them itself gets the escape sequences the tool draws with (carriage return,
// clear to the end of the line, cursor up) done through the console's own
// calls; a pipe or file gets the bytes as the C library writes them.
void WriteText(Stream stream, std::string_view utf8);
// A line typed at standard input, without its line end, in UTF-8; none at the
// input's end.
std::optional<std::string> ReadTextLine();

// While it lives, the console the program was started in reads and shows
// UTF-8, the text the program writes, and acts on escape sequences where it
// can (WriteText finds out whether it really does); then it is put back as it
// was found, for the shell that started the program. A pipe or file is left
// alone, and so is every POSIX terminal, which takes the text as it is.
class ConsoleForUtf8 {
public:
    ConsoleForUtf8();
    ~ConsoleForUtf8();
    ConsoleForUtf8(const ConsoleForUtf8&) = delete;
    ConsoleForUtf8& operator=(const ConsoleForUtf8&) = delete;

private:
    unsigned inputPage_ = 0;    // 0: not changed
    unsigned outputPage_ = 0;
    unsigned long outputMode_ = 0;
    unsigned long errorMode_ = 0;
    bool outputModeSet_ = false;
    bool errorModeSet_ = false;
};

} // namespace vetlis::platform
