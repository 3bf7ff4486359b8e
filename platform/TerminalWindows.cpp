/*
 * Moves UTF-8 text between the program and the Windows console, and falls back to plain C and C++
 * stream calls where a stream is redirected. WriteText converts to wide characters for a console,
 * then either writes them as they are or replaces the escape sequences with console calls,
 * depending on what a probe at the first write found. The probe's answer is shared state guarded
 * by one mutex. ConsoleForUtf8 changes code pages and modes when built and puts back what it
 * changed when destroyed; both steps discard the probe's answer, because it depends on the mode.
 */
#include "Terminal.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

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

// GetConsoleMode succeeds only on a console handle, so this serves both to read the mode and,
// through IsTerminal, to tell a console from a file or a pipe.
bool ConsoleMode(Stream stream, DWORD& mode)
{
    return ::GetConsoleMode(::GetStdHandle(HandleOf(stream)), &mode) != 0;
}

// Turns the console's terminal processing on; false where the console has
// none (before Windows 10), which is then left as it was.
bool TurnEscapesOn(Stream stream, unsigned long& found)
{
    DWORD mode = 0;
    if (!ConsoleMode(stream, mode))
        return false;
    // Saved before the change, since the destructor of ConsoleForUtf8 restores this value.
    found = mode;
    // Already on means there is nothing to restore later, so this counts as not set by us.
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
        return false;
    return ::SetConsoleMode(::GetStdHandle(HandleOf(stream)),
                            mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING)
        != 0;
}

std::wstring Wide(std::string_view utf8)
{
    // MultiByteToWideChar treats a length of zero as an error, so empty text never reaches it.
    if (utf8.empty())
        return {};
    // With no buffer the call only returns the length needed. The size is passed explicitly, so no
    // terminating null is counted: two Cyrillic letters are four bytes and give a length of 2.
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), length);
    return wide;
}

std::string Utf8(std::wstring_view wide)
{
    if (wide.empty())
        return {};
    const int length =
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), length, nullptr,
                          nullptr);
    return utf8;
}

// Held for a whole console write, so that the probe, its stored answer and the text of two threads
// do not mix.
std::mutex consoleWrites;
// Whether the console acts on escape sequences: found at the first write,
// since a console may take the mode and still print them (wine's).
enum class Escapes { Unknown, Acted, Printed };
Escapes consoleEscapes = Escapes::Unknown;

void WriteWide(HANDLE console, std::wstring_view text)
{
    // One call may take fewer characters than offered, so the loop goes on with the rest. A
    // failure or a count of zero ends it, as it would otherwise repeat forever.
    while (!text.empty()) {
        DWORD count = 0;
        if (::WriteConsoleW(console, text.data(), static_cast<DWORD>(text.size()), &count, nullptr) == 0
            || count == 0)
            return;
        text.remove_prefix(count);
    }
}

std::optional<COORD> CursorOf(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(console, &info) == 0)
        return std::nullopt;
    return info.dwCursorPosition;
}

// A sequence that draws nothing: where the cursor moves, the console printed it,
// and the characters are taken away again.
bool ConsoleActsOnEscapes(HANDLE console)
{
    // The caller holds consoleWrites. The probe runs once, and its answer stands until
    // ConsoleForUtf8 resets it.
    if (consoleEscapes != Escapes::Unknown)
        return consoleEscapes == Escapes::Acted;
    DWORD mode = 0;
    const std::optional<COORD> before = CursorOf(console);
    // Without the mode the probe would only put stray characters on the screen, so the answer is
    // settled without writing it.
    if (!before || ::GetConsoleMode(console, &mode) == 0 || (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
        consoleEscapes = Escapes::Printed;
        return false;
    }
    constexpr std::wstring_view probe = L"\033[0m";
    WriteWide(console, probe);
    const std::optional<COORD> after = CursorOf(console);
    // A cursor that cannot be read again counts as printed. The sequence resets colours and takes
    // no room, so a console that acts on it leaves both coordinates unchanged.
    const bool acted = after && after->X == before->X && after->Y == before->Y;
    if (!acted) {
        DWORD cleared = 0;
        ::SetConsoleCursorPosition(console, *before);
        ::FillConsoleOutputCharacterW(console, L' ', static_cast<DWORD>(probe.size()), *before, &cleared);
    }
    consoleEscapes = acted ? Escapes::Acted : Escapes::Printed;
    return acted;
}

// The sequences the tool draws with, done through the console's calls: ESC [ K
// clears to the end of the line, ESC [ n A moves the cursor up n lines; others
// are dropped rather than printed.
void DrawWithConsoleCalls(HANDLE console, std::wstring_view text)
{
    while (!text.empty()) {
        const std::size_t escape = text.find(L'\033');
        // When no escape is left, find gives npos and substr takes all the remaining text.
        WriteWide(console, text.substr(0, escape));
        if (escape == std::wstring_view::npos)
            return;
        text.remove_prefix(escape + 1);
        // Only the escape character itself is dropped here; what follows it is handled as ordinary
        // text by the next round.
        if (text.empty() || text.front() != L'[')
            continue;
        // Index 0 is the bracket. For "[12A" the scan stops at 3, leaving "12" as digits and 'A'
        // as the command.
        std::size_t end = 1;
        while (end < text.size() && text[end] >= L'0' && text[end] <= L'9')
            ++end;
        // A sequence cut off by the end of the text is dropped; nothing is carried over to the
        // next call.
        if (end == text.size())
            return;
        const std::wstring_view digits = text.substr(1, end - 1);
        const wchar_t command = text[end];
        text.remove_prefix(end + 1);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (::GetConsoleScreenBufferInfo(console, &info) == 0)
            continue;
        COORD cursor = info.dwCursorPosition;
        if (command == L'K') {
            DWORD done = 0;
            // Cells from the cursor to the buffer's right edge: at column 75 of 80 that is 5.
            // Filling does not move the cursor, just as ESC [ K does not.
            const DWORD rest = static_cast<DWORD>(std::max(info.dwSize.X - cursor.X, 0));
            ::FillConsoleOutputCharacterW(console, L' ', rest, cursor, &done);
            ::FillConsoleOutputAttribute(console, info.wAttributes, rest, cursor, &done);
        } else if (command == L'A') {
            // The cap applies at each digit, so a long run of digits can overflow neither the int
            // nor the SHORT below.
            int lines = 0;
            for (const wchar_t digit : digits)
                lines = std::min(lines * 10 + (digit - L'0'), 0x7fff);
            // A missing or zero count means one line, and the move stops at row 0: 5 lines up from
            // row 3 ends there. The column stays.
            cursor.Y = static_cast<SHORT>(std::max(cursor.Y - std::max(lines, 1), 0));
            ::SetConsoleCursorPosition(console, cursor);
        }
    }
}

} // namespace

bool IsTerminal(Stream stream)
{
    DWORD mode = 0;
    return ConsoleMode(stream, mode);
}

// The width of the visible window, not of the buffer behind it. Both edges are inclusive, so 0 to
// 79 gives 80. Zero means the error stream is no console.
int TerminalWidth()
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (::GetConsoleScreenBufferInfo(::GetStdHandle(STD_ERROR_HANDLE), &info) == 0)
        return 0;
    return info.srWindow.Right - info.srWindow.Left + 1;
}

void WriteText(Stream stream, std::string_view utf8)
{
    std::FILE* file = stream == Stream::Output ? stdout : stderr;
    // The console calls below bypass the C library's buffer, so text already waiting there has to
    // go out first to keep its order.
    std::fflush(file);
    if (!IsTerminal(stream)) {
        std::fwrite(utf8.data(), 1, utf8.size(), file);
        std::fflush(file);
        return;
    }
    // The C library hands a console one byte at a time, which no code page
    // turns back into Cyrillic letters: the console gets wide characters.
    const std::lock_guard whole(consoleWrites);
    const HANDLE console = ::GetStdHandle(HandleOf(stream));
    if (ConsoleActsOnEscapes(console))
        WriteWide(console, Wide(utf8));
    else
        DrawWithConsoleCalls(console, Wide(utf8));
}

// Returns nothing only when input ends or fails with no text gathered; an empty line typed by the
// user is an empty string.
std::optional<std::string> ReadTextLine()
{
    if (!IsTerminal(Stream::Input)) {
        std::string line;
        if (!std::getline(std::cin, line))
            return std::nullopt;
        return line;
    }
    const HANDLE console = ::GetStdHandle(STD_INPUT_HANDLE);
    std::wstring line;
    for (;;) {
        // A longer line arrives in several chunks. It is converted only once complete, so a
        // surrogate pair split between two chunks is joined again first.
        wchar_t typed[256];
        DWORD count = 0;
        if (::ReadConsoleW(console, typed, static_cast<DWORD>(std::size(typed)), &count, nullptr) == 0 || count == 0)
            return line.empty() ? std::nullopt : std::optional<std::string>(Utf8(line));
        line.append(typed, count);
        if (const std::size_t end = line.find(L'\n'); end != std::wstring::npos) {
            // "abc" arrives as "abc\r\n": the cut at index 4 removes the line feed, and the check
            // below removes the carriage return.
            line.resize(end);
            if (!line.empty() && line.back() == L'\r')
                line.pop_back();
            return Utf8(line);
        }
    }
}

ConsoleForUtf8::ConsoleForUtf8()
{
    // The code pages belong to the console, not to a stream: set them only
    // where one of the streams is the console.
    if (IsTerminal(Stream::Output) || IsTerminal(Stream::Error)) {
        outputPage_ = ::GetConsoleOutputCP();
        // Zero stands for nothing to restore: the page was UTF-8 already, or it could not be
        // changed.
        if (outputPage_ == CP_UTF8 || ::SetConsoleOutputCP(CP_UTF8) == 0)
            outputPage_ = 0;
    }
    if (IsTerminal(Stream::Input)) {
        inputPage_ = ::GetConsoleCP();
        if (inputPage_ == CP_UTF8 || ::SetConsoleCP(CP_UTF8) == 0)
            inputPage_ = 0;
    }
    // If both streams share one console screen, the second call finds the mode already on and
    // returns false, so only the output stream's saved mode is restored.
    outputModeSet_ = TurnEscapesOn(Stream::Output, outputMode_);
    errorModeSet_ = TurnEscapesOn(Stream::Error, errorMode_);
    const std::lock_guard whole(consoleWrites);
    consoleEscapes = Escapes::Unknown;
}

ConsoleForUtf8::~ConsoleForUtf8()
{
    {
        const std::lock_guard whole(consoleWrites);
        // The modes are about to change back, so a later write has to probe again.
        consoleEscapes = Escapes::Unknown;
    }
    if (errorModeSet_)
        ::SetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), errorMode_);
    if (outputModeSet_)
        ::SetConsoleMode(::GetStdHandle(STD_OUTPUT_HANDLE), outputMode_);
    if (inputPage_ != 0)
        ::SetConsoleCP(inputPage_);
    if (outputPage_ != 0)
        ::SetConsoleOutputCP(outputPage_);
}

} // namespace vetlis::platform
