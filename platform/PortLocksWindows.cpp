#include "PortLocks.h"

#include <cstdlib>
#include <system_error>

namespace vetlis::platform {

// ProgramData is the one folder every user of the machine shares; the
// user's temporary folder serves where it cannot be had.
std::filesystem::path PortLockFolder()
{
    for (const wchar_t* variable : {L"ProgramData", L"TEMP", L"TMP"}) {
        const wchar_t* base = ::_wgetenv(variable);
        if (!base || !*base)
            continue;
        std::filesystem::path folder = std::filesystem::path(base) / L"Vetlis" / L"ports";
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        if (std::filesystem::is_directory(folder, error))
            return folder;
    }
    return {};
}

} // namespace vetlis::platform
