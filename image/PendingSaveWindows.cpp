#include "ImageWriters.h"

#include "FileIo.h"
#include "SaveFiles.h"

#include <cstdio>
#include <system_error>

namespace vetlis {

namespace fs = std::filesystem;

// Windows has no file without a name and no way to give one a name later, so
// every save is a hidden file renamed over the target.
std::optional<PendingSave> PendingSave::BeginOnThisSystem(fs::path target, const fs::file_status& status)
{
    const bool exists = fs::exists(status);
    std::error_code error;
    if (exists) {
        std::FILE* probe = detail::OpenFile(target, "r+b");
        if (!probe)
            return std::nullopt;
        std::fclose(probe);
    }
    fs::path hidden;
    std::FILE* file = detail::CreateHiddenFile(target, hidden);
    if (!file)
        return std::nullopt;
    if (exists)
        fs::permissions(hidden, status.permissions(), error);
    return PendingSave(Way::Named, std::move(target), std::move(hidden), file);
}

bool PendingSave::NameNewFile()
{
    return false; // never made: every new file here has a name
}

bool PendingSave::CommitInPlace(ImageFormat, const MemoryImage&, std::uint32_t)
{
    return false; // never begun: no save here is written in place
}

} // namespace vetlis
