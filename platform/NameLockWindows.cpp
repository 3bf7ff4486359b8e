#include "platform/NameLock.h"

#include <windows.h>

namespace vetlis::platform {

// A named mutex in the global namespace, so that every session of the PC
// sees it: the first process to make it holds the name, and the system
// frees it with that process's last handle.
NameLock::NameLock(const std::string& name)
{
    const std::string key = "Global\\vetlis-" + name;
    HANDLE mutex = ::CreateMutexA(nullptr, FALSE, key.c_str());
    if (mutex == nullptr)
        return;
    if (::GetLastError() == ERROR_ALREADY_EXISTS) {
        ::CloseHandle(mutex);
        return;
    }
    handle_ = reinterpret_cast<std::intptr_t>(mutex);
}

NameLock::~NameLock()
{
    if (handle_ != -1)
        ::CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

} // namespace vetlis::platform
