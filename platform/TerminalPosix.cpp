/*
 * Asks the system about the standard descriptors and passes text through the standard streams byte
 * for byte.
 */
#include "Terminal.h"

#include <cstdio>
#include <iostream>

#include <sys/ioctl.h>
#include <unistd.h>

namespace vetlis::platform {

namespace {

int DescriptorOf(Stream stream)
{
    switch (stream) {
    case Stream::Input: return STDIN_FILENO;
    case Stream::Output: return STDOUT_FILENO;
    case Stream::Error: return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

} // namespace

bool IsTerminal(Stream stream)
{
    return ::isatty(DescriptorOf(stream)) != 0;
}

int TerminalWidth()
{
    winsize size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
}

void WriteText(Stream stream, std::string_view utf8)
{
    // Anything but Output, Input included, goes to standard error.
    std::FILE* file = stream == Stream::Output ? stdout : stderr;
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fflush(file);
}

std::optional<std::string> ReadTextLine()
{
    std::string line;
    // An empty line comes back as an empty string, and a last line without its line end is still
    // returned; none means the input ended before any character.
    if (!std::getline(std::cin, line))
        return std::nullopt;
    return line;
}

ConsoleForUtf8::ConsoleForUtf8() = default;

ConsoleForUtf8::~ConsoleForUtf8() = default;

} // namespace vetlis::platform
