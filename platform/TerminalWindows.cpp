/*
 * Asks the console API about the standard handles: a stream counts as a terminal when its handle
 * has a console mode, which a file or pipe has not.
 */
#include "Terminal.h"

#include <io.h>
#include <windows.h>

namespace vetlis::platform {

namespace {

DWORD HandleOf(Stream stream)
{
    switch (stream) {
    case Stream::Input: return STD_INPUT_HANDLE;
    case Stream::Output: return STD_OUTPUT_HANDLE;
    case Stream::Error: return STD_ERROR_HANDLE;
    }
    return STD_ERROR_HANDLE;
}

} // namespace

bool IsTerminal(Stream stream)
{
    DWORD mode = 0;
    return ::GetConsoleMode(::GetStdHandle(HandleOf(stream)), &mode) != 0;
}

int TerminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0)
        return 0;
    // Both edges are inclusive, hence the + 1: columns 0 to 79 make 80.
    return info.srWindow.Right - info.srWindow.Left + 1;
}

} // namespace vetlis::platform
