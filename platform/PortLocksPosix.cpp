#include "PortLocks.h"

#include <system_error>

#include <unistd.h>

namespace vetlis::platform {

// /run/lock is the machine's own folder for locks, open to every user (the
// classic /var/lock leads there); /tmp serves where it is missing.
std::filesystem::path PortLockFolder()
{
    for (const char* folder : {"/run/lock", "/var/lock", "/tmp"}) {
        std::error_code error;
        if (std::filesystem::is_directory(folder, error) && ::access(folder, W_OK | X_OK) == 0)
            return folder;
    }
    return {};
}

} // namespace vetlis::platform
