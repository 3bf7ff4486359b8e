// Writes what the console it runs in shows, from its first line to the
// cursor's, into a UTF-8 file: the screen as the person at it reads it, after
// the programs run before it in the same console have drawn on it.
// Usage: ConsoleScreen.exe FILE
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv)
{
    if (argc != 2)
        return 64;
    const HANDLE screen = ::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        nullptr, OPEN_EXISTING, 0, nullptr);
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (screen == INVALID_HANDLE_VALUE || ::GetConsoleScreenBufferInfo(screen, &info) == 0)
        return 2;
    std::FILE* file = ::_wfopen(argv[1], L"wb");
    if (file == nullptr)
        return 4;
    for (SHORT y = 0; y <= info.dwCursorPosition.Y; ++y) {
        std::wstring line(static_cast<std::size_t>(info.dwSize.X), L' ');
        DWORD read = 0;
        ::ReadConsoleOutputCharacterW(screen, line.data(), static_cast<DWORD>(line.size()), COORD{0, y}, &read);
        line.resize(read);
        line.erase(line.find_last_not_of(L' ') + 1);
        std::string text(line.size() * 3 + 1, '\0');
        const int length = ::WideCharToMultiByte(CP_UTF8, 0, line.data(), static_cast<int>(line.size()), text.data(),
                                                 static_cast<int>(text.size()), nullptr, nullptr);
        text.resize(static_cast<std::size_t>(length));
        text += '\n';
        std::fwrite(text.data(), 1, text.size(), file);
    }
    return std::fclose(file) == 0 ? 0 : 4;
}
