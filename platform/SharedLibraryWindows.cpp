#include "platform/SharedLibrary.h"

#include <windows.h>

namespace vetlis::platform {

namespace {

std::string SystemMessage(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        ::FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                         nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 ? std::string(text, length) : "error " + std::to_string(code);
    ::LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace

void* LoadSharedLibrary(const char* name, std::string& error)
{
    // The program's own folder and the system's, never the current folder:
    // a libpq.dll left in a shared folder is not run.
    HMODULE library = ::LoadLibraryExA(name, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (library == nullptr)
        error = std::string(name) + ": " + SystemMessage(::GetLastError());
    return reinterpret_cast<void*>(library);
}

void* SharedLibraryFunction(void* library, const char* name)
{
    return reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(library), name));
}

} // namespace vetlis::platform
